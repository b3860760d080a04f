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
#include <vector>

#include "configurator/xu/video_devices.h"
#include "testing/virtual_camera.h"
#include "tests/library/virtual_chip_fixture.h"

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

} // namespace
