// SPDX-License-Identifier: MIT
// zq312-virtual --camera as the configurator meets it: the chip shows only its UVC function, as
// a video4linux node bound to uvcvideo whose USB device carries the extension unit; setting
// control 1 of the unit to 131 brings the configuration interface up, and the library then
// lists the chip and reads its record.
#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "testing/uvc_camera_descriptors.h"
#include "tests/testing/control_fixture.h"

namespace {

using namespace std::chrono_literals;

class CameraSwitch : public zqtest::ControlledChips {};

TEST_F(CameraSwitch, ExtensionUnitSwitchBringsUpTheConfigurationInterface) {
    EXPECT_EQ(listed(), 0u) << "the configuration interface starts switched off";

    const int fd = ::open("/dev/video0", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    v4l2_capability caps{};
    ASSERT_EQ(ioctl(fd, VIDIOC_QUERYCAP, &caps), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(caps.driver), "uvcvideo");
    EXPECT_STREQ(reinterpret_cast<const char *>(caps.card), "ZQ312 Bridge");

    // The unit's id, as the configurator finds it: in the descriptors of the USB device above
    // the node.
    std::ifstream file("/sys/class/video4linux/video0/device/../descriptors", std::ios::binary);
    const std::vector<uint8_t> descriptors{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    ASSERT_FALSE(descriptors.empty());
    const uint8_t unit = vchip::extension_unit_id(descriptors);

    uint8_t value = 131;
    uvc_xu_control_query set{unit, 1, UVC_SET_CUR, 1, &value};
    ASSERT_EQ(ioctl(fd, UVCIOC_CTRL_QUERY, &set), 0) << std::strerror(errno);
    ::close(fd);

    ASSERT_TRUE(zqtest::eventually([] { return listed() == 1; }, 20s));
    ZQ_HANDLE handle = nullptr;
    ASSERT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &handle), ZQ_SUCCESS);
    std::vector<uint8_t> record(ZQ_CONFIG_RECORD_SIZE);
    EXPECT_EQ(ZQ_GetChipConfiguration(handle, record.data()), ZQ_SUCCESS);
    EXPECT_EQ(record[0] | record[1] << 8, 4064);
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    // The launcher counts the switch done once the video node hangs below the new device again.
    EXPECT_TRUE(zqtest::eventually(
        [&] { return control("list").find("camera /dev/video0 configuration-up") != std::string::npos; },
        20s));
}

} // namespace
