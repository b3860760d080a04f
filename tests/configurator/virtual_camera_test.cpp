// SPDX-License-Identifier: MIT
// The configurator's V4L2 side against the virtual camera: the node is found through sysfs and
// VIDIOC_QUERYCAP, its extension unit through the USB device's descriptors, and the unit's
// queries travel through UVCIOC_CTRL_QUERY on the umockdev node.
#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include "configurator/xu/video_devices.h"
#include "testing/uvc_camera_descriptors.h"
#include "testing/virtual_camera.h"
#include "tests/library/virtual_chip_fixture.h"

using namespace orvane;

namespace {

class VirtualCameraTest : public zqtest::VirtualChipTest {
protected:
    VirtualCameraTest() : camera(*bus, {}, vchip::camera_options{}) {}

    VideoDevice Listed() {
        std::vector<VideoDevice> list;
        EXPECT_EQ(devices.List(&list), 0);
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? VideoDevice{} : list[0];
    }

    vchip::virtual_camera camera;
    V4l2VideoDevices devices;
};

TEST_F(VirtualCameraTest, ListedAsUvcCaptureNodeWithTheChipsExtensionUnit) {
    const VideoDevice device = Listed();
    EXPECT_EQ(device.path, "/dev/video0");
    EXPECT_EQ(device.name, "ZQ312 Bridge");
    ASSERT_EQ(device.units.size(), 1u);
    EXPECT_EQ(device.units[0].unit_id, 4);
    EXPECT_EQ(device.units[0].guid, kPropsetIdZq312Xu);
}

// Each query as the node answers it: unit and control must exist, and the size must fit.
TEST_F(VirtualCameraTest, ExtensionUnitQueriesAnswerLikeUvcvideo) {
    const VideoDevice device = Listed();
    struct Case {
        const char *what;
        uint8_t unit, selector, query;
        std::vector<uint8_t> data;
        int status;
    };
    const Case cases[] = {
        {"info of control 1", 4, 1, UVC_GET_INFO, {0}, 0},
        {"info of another unit", 5, 1, UVC_GET_INFO, {0}, -ENOENT},
        {"info of control 2", 4, 2, UVC_GET_INFO, {0}, -ENOENT},
        {"length", 4, 1, UVC_GET_LEN, {0, 0}, 0},
        {"length in one byte", 4, 1, UVC_GET_LEN, {0}, -ENOBUFS},
        {"set two bytes", 4, 1, UVC_SET_CUR, {1, 2}, -ENOBUFS},
        {"set one byte", 4, 1, UVC_SET_CUR, {7}, 0},
        {"unknown request", 4, 1, 0x99, {0}, -EINVAL},
    };
    for (const Case &c : cases) {
        const int fd = ::open(device.path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0) << c.what;
        std::vector<uint8_t> data = c.data;
        uvc_xu_control_query q{c.unit, c.selector, c.query, static_cast<uint16_t>(data.size()), data.data()};
        const int status = ioctl(fd, UVCIOC_CTRL_QUERY, &q) == 0 ? 0 : -errno;
        ::close(fd);
        EXPECT_EQ(status, c.status) << c.what;
    }
    const auto queries = camera.queries();
    ASSERT_EQ(queries.size(), std::size(cases));
    EXPECT_EQ(queries[0].data, (std::vector<uint8_t>{UVC_CONTROL_CAP_GET | UVC_CONTROL_CAP_SET}));
    EXPECT_EQ(queries[3].data, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(queries[6].data, (std::vector<uint8_t>{7}));
    EXPECT_FALSE(camera.configuration_up());
}

TEST_F(VirtualCameraTest, GetInfoAndSetCurOfTheSwitchReachTheUnit) {
    const VideoDevice device = Listed();
    EXPECT_EQ(devices.GetInfo(device, 4, 1), 0);
    EXPECT_EQ(devices.GetInfo(device, 3, 1), -ENOENT);
    const uint8_t value[] = {9};
    EXPECT_EQ(devices.SetCur(device, 4, 1, value), 0);
    const int fd = ::open(device.path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint8_t current = 0;
    uvc_xu_control_query q{4, 1, UVC_GET_CUR, 1, &current};
    EXPECT_EQ(ioctl(fd, UVCIOC_CTRL_QUERY, &q), 0);
    ::close(fd);
    EXPECT_EQ(current, 9);
}

// Until the request the chip has no vendor interface and the library cannot open it; after it
// the chip comes back with the record.
TEST_F(VirtualCameraTest, OneThirtyOneBringsUpTheConfigurationInterface) {
    EXPECT_EQ(camera.chip()->spec().interfaces.size(), 2u);
    const uint8_t on[] = {vchip::aux_interface_on};
    EXPECT_EQ(devices.SetCur(Listed(), 4, 1, on), 0);
    ASSERT_TRUE(zqtest::eventually([&] { return camera.configuration_up(); }, std::chrono::seconds(10)));
    EXPECT_EQ(camera.chip()->spec().interfaces.size(), 3u);
    // The node is back below the new device with its unit.
    const VideoDevice device = Listed();
    ASSERT_EQ(device.units.size(), 1u);
    EXPECT_EQ(devices.GetInfo(device, device.units[0].unit_id, 1), 0);
}

// Cameras come and go in one process, as the tests of a whole binary and the launcher's racks
// make them: a camera that goes takes its node and its place on the bus along, whatever state it
// was in, and files still open on its node find no device instead of a camera that is gone.
class CameraLifetime : public zqtest::VirtualChipTest {
protected:
    static vchip::camera_options QuickOptions() {
        vchip::camera_options options;
        options.bring_up_delay = std::chrono::milliseconds(20);
        return options;
    }

    // The camera at /dev/video0 answers the switch's GET_INFO through the configurator.
    static void ExpectAnswering(const char *what) {
        V4l2VideoDevices devices;
        std::vector<VideoDevice> list;
        ASSERT_EQ(devices.List(&list), 0) << what;
        ASSERT_EQ(list.size(), 1u) << what;
        EXPECT_EQ(list[0].path, "/dev/video0") << what;
        ASSERT_EQ(list[0].units.size(), 1u) << what;
        EXPECT_EQ(devices.GetInfo(list[0], list[0].units[0].unit_id, 1), 0) << what;
    }
};

TEST_F(CameraLifetime, ANewCameraTakesThePlaceOfOneThatWent) {
    struct Case {
        const char *what;
        void (*before_it_goes)(vchip::virtual_camera &);
    };
    const Case cases[] = {
        {"plugged", [](vchip::virtual_camera &) {}},
        {"unplugged", [](vchip::virtual_camera &camera) { camera.unplug(); }},
        {"plugged in again",
         [](vchip::virtual_camera &camera) {
             vchip::device_spec chip = vchip::zq312_camera_spec(4, true);
             chip.ports = {1};
             chip.address = 2;
             camera.plug({}, chip, 0);
         }},
        {"with its configuration interface up",
         [](vchip::virtual_camera &camera) {
             ASSERT_TRUE(camera.request_configuration_interface(std::chrono::seconds(10)));
         }},
    };
    for (const Case &c : cases) {
        auto camera = std::make_unique<vchip::virtual_camera>(*bus, std::vector<uint8_t>{}, QuickOptions());
        ExpectAnswering(c.what);
        c.before_it_goes(*camera);
        camera.reset();
        // The next one plugs in at the same place with the same node.
        vchip::virtual_camera next(*bus, {}, QuickOptions());
        ExpectAnswering(c.what);
    }
}

TEST_F(CameraLifetime, AFileOpenWhenTheCameraGoesFindsNoDevice) {
    auto camera = std::make_unique<vchip::virtual_camera>(*bus, std::vector<uint8_t>{}, QuickOptions());
    const int fd = ::open("/dev/video0", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint8_t info = 0;
    uvc_xu_control_query q{4, 1, UVC_GET_INFO, 1, &info};
    EXPECT_EQ(ioctl(fd, UVCIOC_CTRL_QUERY, &q), 0);
    camera.reset();
    errno = 0;
    EXPECT_EQ(ioctl(fd, UVCIOC_CTRL_QUERY, &q), -1);
    EXPECT_EQ(errno, ENODEV);
    // Closed after the camera went: its end reaches nothing that is gone.
    ::close(fd);
    vchip::virtual_camera next(*bus, {}, QuickOptions());
    ExpectAnswering("after the file of the camera before closed");
}

} // namespace
