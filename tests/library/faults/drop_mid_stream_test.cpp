// SPDX-License-Identifier: MIT
// A chip that drops off the bus in the middle of a stream it sends: every byte it sent before
// it left reaches the reader, in order, and then the reader is told the chip is gone.  libusb
// still delivers transfers that had completed when a resubmission is already refused (the
// device is gone), and their data belongs to the stream.
#include <string>
#include <vector>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

struct drop_case {
    const char *name;
    uint32_t buf_size;
    uint8_t urb_count;
    size_t drop_after; // bytes the chip sends before it leaves the bus
};

void PrintTo(const drop_case &c, std::ostream *out) {
    *out << c.name;
}

class DropMidStream : public FifoChannelTest, public ::testing::WithParamInterface<drop_case> {};

TEST_P(DropMidStream, ReaderGetsEveryByteSentBeforeTheDrop) {
    const drop_case &c = GetParam();
    chip = plug_chip(1);
    // The chip streams a pattern on IN 0x85 for as long as it is on the bus.
    auto next = std::make_shared<uint64_t>(0);
    chip->set_in_source(fifo_in, [next](size_t max_length) {
        std::vector<uint8_t> data = pattern(max_length, *next);
        *next += max_length;
        return data;
    });
    chip->drop_after(c.drop_after);
    const ZQ_TRANSFER_PARAMS params = fifo_params(c.buf_size, 32, c.urb_count);
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    handle = open_index(0);
    ASSERT_NE(handle, nullptr);

    std::vector<uint8_t> got;
    std::vector<uint8_t> chunk(7001);
    ZQ_STATUS last = ZQ_SUCCESS;
    while (last == ZQ_SUCCESS || last == ZQ_TIMED_OUT) {
        uint32_t moved = 0;
        last = ZQ_ReadPipeEx(handle, fifo_channel, chunk.data(), static_cast<uint32_t>(chunk.size()), &moved,
                             5000);
        got.insert(got.end(), chunk.begin(), chunk.begin() + moved);
        if (last == ZQ_TIMED_OUT)
            break; // nothing for 5 s: what is missing is lost
    }
    EXPECT_EQ(last, ZQ_DEVICE_GONE);
    EXPECT_EQ(got.size(), c.drop_after) << "bytes read of those sent before the drop";
    EXPECT_TRUE(got == pattern(got.size())) << "the bytes read are not the stream's first bytes";
}

INSTANTIATE_TEST_SUITE_P(Cases, DropMidStream,
                         ::testing::Values(drop_case{"whole_buffers_four_urbs", 4096, 4, 40 * 4096},
                                           drop_case{"cut_inside_a_buffer_four_urbs", 4096, 4,
                                                     40 * 4096 + 1234},
                                           drop_case{"eight_urbs_of_16k", 16384, 8, 3 * 16384 * 8 + 77},
                                           drop_case{"two_urbs", 1024, 2, 100 * 1024 + 1},
                                           drop_case{"large_buffers", 65536, 8, 1000000}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace zqtest
