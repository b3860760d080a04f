// SPDX-License-Identifier: MIT
// zq312-virtual --camera-aux: one chip with its configuration interface and its video node at
// once, as the chip with its auxiliary interface switched on.  The library reads and writes the
// record while the node streams, and after a replug the node offers the frame table written.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "config_record/frame_tables.h"
#include "config_record/record.h"
#include "tests/testing/control_fixture.h"

namespace {

using namespace std::chrono_literals;

class CameraWithConfiguration : public zqtest::ControlledChips {
protected:
    // Every size with each of its intervals (100 ns units) as the node lists them.
    static std::vector<std::pair<uint32_t, uint32_t>> offered() {
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        const int fd = ::open("/dev/video0", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return sizes;
        v4l2_frmsizeenum size{};
        size.pixel_format = V4L2_PIX_FMT_YUYV;
        for (; ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index)
            sizes.emplace_back(size.discrete.width, size.discrete.height);
        ::close(fd);
        return sizes;
    }

    static std::vector<uint8_t> read_record() {
        std::vector<uint8_t> record(ZQ_CONFIG_RECORD_SIZE);
        ZQ_HANDLE handle = nullptr;
        if (ZQ_Create(nullptr, ZQ_MATCH_INDEX, &handle) != ZQ_SUCCESS)
            return {};
        const bool read = ZQ_GetChipConfiguration(handle, record.data()) == ZQ_SUCCESS;
        ZQ_Close(handle);
        return read ? record : std::vector<uint8_t>{};
    }
};

TEST_F(CameraWithConfiguration, BothAreThereAtOnceAndAgainAfterAReplug) {
    EXPECT_EQ(listed(), 1u) << "the configuration interface is up from the start";
    EXPECT_FALSE(offered().empty()) << "and the video node is there too";
    EXPECT_NE(control("list").find("camera /dev/video0 configuration-up"), std::string::npos);

    control("replug 1");
    ASSERT_TRUE(zqtest::eventually([] { return listed() == 1 && !offered().empty(); }, 20s));
}

// Edit a frame row, write, replug: the node offers what was written, and the library still
// reaches the same chip.
TEST_F(CameraWithConfiguration, AWrittenFrameTableShowsAfterAReplug) {
    const std::vector<uint8_t> image = read_record();
    ASSERT_FALSE(image.empty());
    std::string error;
    auto record = zq::record::ConfigRecord::FromImage(image, &error);
    ASSERT_TRUE(record) << error;
    zq::record::FrameRow row = zq::record::GetFrameRow(*record, 0, zq::record::Speed::kSuper, 1);
    const std::pair<uint32_t, uint32_t> before{row.width, row.height};
    ASSERT_NE(before, std::make_pair(800u, 600u));
    row.width = 800;
    row.height = 600;
    row.frame_interval = 400000;
    ASSERT_TRUE(zq::record::SetFrameRow(*record, 0, zq::record::Speed::kSuper, 1, row));

    ZQ_HANDLE handle = nullptr;
    ASSERT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &handle), ZQ_SUCCESS);
    ASSERT_EQ(ZQ_SetChipConfiguration(handle, record->Image().data()), ZQ_SUCCESS);
    ZQ_Close(handle);
    auto sizes = offered();
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), std::make_pair(800u, 600u)), 0)
        << "a written record takes effect only when the chip enumerates again";

    control("replug 1");
    ASSERT_TRUE(zqtest::eventually(
        [] {
            const auto now = offered();
            return std::count(now.begin(), now.end(), std::make_pair(800u, 600u)) == 1;
        },
        20s));
    sizes = offered();
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), before), 0);
    EXPECT_TRUE(zqtest::eventually([] { return listed() == 1; }, 20s));
    const std::vector<uint8_t> again = read_record();
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(std::equal(again.begin(), again.begin() + record->Image().size(), record->Image().begin()));
}

} // namespace
