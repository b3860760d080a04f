// Unsent data of channel 4's OUT pipe, and flushing it.
#include <cerrno>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using PipeUnsent = FifoChannelTest;

// The chip takes the first 1000 bytes, then stops accepting: exactly the rest is unsent, in
// order, whether it sat in a transfer the chip held or had not been submitted yet.
TEST_F(PipeUnsent, ReturnsExactlyTheBytesNotSent) {
    open_fifo(fifo_params(512, 16, 2));
    const std::vector<uint8_t> stream = pattern(4000);
    uint32_t moved = 0;
    ASSERT_EQ(ZQ_WritePipeEx(handle, fifo_channel, stream.data(), 1000, &moved, 5000), ZQ_SUCCESS);
    ASSERT_TRUE(eventually([&] { return chip->received(fifo_out).size() == 1000; }));
    chip->hold_in(fifo_out, true);
    ASSERT_EQ(ZQ_WritePipeEx(handle, fifo_channel, stream.data() + 1000, 3000, &moved, 5000), ZQ_SUCCESS);

    uint32_t unsent = 0;
    ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
    EXPECT_EQ(unsent, 3000u);
    std::vector<uint8_t> copy(unsent);
    ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, copy.data(), &unsent), ZQ_SUCCESS);
    EXPECT_EQ(unsent, 3000u);
    EXPECT_EQ(copy, std::vector<uint8_t>(stream.begin() + 1000, stream.end()));
    EXPECT_EQ(chip->received(fifo_out).size(), 1000u);

    // Flushing restarts the pipe; what follows is sent again.
    chip->hold_in(fifo_out, false);
    EXPECT_EQ(ZQ_FlushPipe(handle, fifo_out), ZQ_SUCCESS);
    EXPECT_EQ(write(pattern(100, 0, 7), 5000, &moved), ZQ_SUCCESS);
    ASSERT_TRUE(eventually([&] { return chip->received(fifo_out).size() == 1100; }));
    const std::vector<uint8_t> received = chip->received(fifo_out);
    EXPECT_EQ(std::vector<uint8_t>(received.begin() + 1000, received.end()), pattern(100, 0, 7));
    EXPECT_TRUE(eventually([&] { return write_queue() == 0; }));
}

// Asking on an idle pipe stops it: later writes are accepted but not sent, and the flush
// that restarts the pipe drops them.
TEST_F(PipeUnsent, IdleQueryStopsThePipeUntilFlushed) {
    open_fifo(fifo_params(512, 16, 2));
    uint32_t unsent = 99;
    ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
    EXPECT_EQ(unsent, 0u);
    uint32_t moved = 0;
    EXPECT_EQ(write(pattern(700), 1000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(moved, 700u);
    EXPECT_EQ(ZQ_FlushPipe(handle, fifo_out), ZQ_SUCCESS);
    EXPECT_EQ(write_queue(), 0u);
    EXPECT_EQ(write(pattern(50, 0, 3), 1000, &moved), ZQ_SUCCESS);
    ASSERT_TRUE(eventually([&] { return chip->received(fifo_out).size() >= 50; }));
    EXPECT_EQ(chip->received(fifo_out), pattern(50, 0, 3));
}

// After a stall the failed transfer's bytes are still there to fetch.
TEST_F(PipeUnsent, StalledTransferDataCanBeFetched) {
    open_fifo(fifo_params(512, 16, 2));
    log_capture log(1);
    chip->fail_transfers(fifo_out, -EPIPE);
    uint32_t moved = 0;
    ASSERT_EQ(write(pattern(300), 1000, &moved), ZQ_SUCCESS);
    ASSERT_TRUE(eventually([&] { return log.contains("EP5 callback failure"); })) << log.text();
    uint32_t unsent = 0;
    ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
    EXPECT_EQ(unsent, 300u);
    std::vector<uint8_t> copy(unsent);
    ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, copy.data(), &unsent), ZQ_SUCCESS);
    EXPECT_EQ(copy, pattern(300));
}

// Closing while the chip holds transfers: the close cancels them and waits for libusb to
// give them back before the pipe and its buffers go away.
TEST_F(PipeUnsent, CloseWithTransfersHeldByTheChip) {
    open_fifo(fifo_params(512, 16, 4));
    chip->hold_in(fifo_out, true);
    uint32_t moved = 0;
    ASSERT_EQ(write(pattern(5000), 1000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
    EXPECT_TRUE(chip->received(fifo_out).empty());
}

} // namespace
} // namespace zqtest
