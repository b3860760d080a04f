// SPDX-License-Identifier: MIT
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

// Asking on an idle pipe stops it: later writes are refused (nothing counted, nothing sent)
// until a flush restarts the pipe.
TEST_F(PipeUnsent, QueryStopsThePipeAndWritesAreRefusedUntilFlushed) {
    open_fifo(fifo_params(512, 16, 2));
    uint32_t unsent = 99;
    ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
    EXPECT_EQ(unsent, 0u);
    uint32_t moved = 99;
    EXPECT_EQ(write(pattern(700), 1000, &moved), ZQ_ABORTED);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(write_queue(), 0u);
    EXPECT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
    EXPECT_EQ(unsent, 0u);
    EXPECT_EQ(ZQ_FlushPipe(handle, fifo_out), ZQ_SUCCESS);
    EXPECT_EQ(write(pattern(50, 0, 3), 1000, &moved), ZQ_SUCCESS);
    ASSERT_TRUE(eventually([&] { return chip->received(fifo_out).size() >= 50; }));
    EXPECT_EQ(chip->received(fifo_out), pattern(50, 0, 3));
}

// A buffer too small for the unsent data gets nothing: the call reports the size needed and
// keeps every byte for a call with a buffer that holds them.
TEST_F(PipeUnsent, TooSmallBufferLearnsTheSizeAndLosesNothing) {
    open_fifo(fifo_params(512, 16, 2));
    chip->hold_in(fifo_out, true);
    uint32_t moved = 0;
    ASSERT_EQ(write(pattern(8192), 5000, &moved), ZQ_SUCCESS);
    ASSERT_EQ(moved, 8192u);
    uint32_t unsent = 0;
    ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
    ASSERT_EQ(unsent, 8192u);

    std::vector<uint8_t> small(1000, 0xEE);
    uint32_t length = 1000;
    EXPECT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, small.data(), &length), ZQ_BAD_ARGUMENT);
    EXPECT_EQ(length, 8192u) << "the size needed";
    EXPECT_EQ(small, std::vector<uint8_t>(1000, 0xEE)) << "nothing copied";
    EXPECT_EQ(write_queue(), 8192u);

    std::vector<uint8_t> whole(length);
    ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, whole.data(), &length), ZQ_SUCCESS);
    EXPECT_EQ(length, 8192u);
    EXPECT_EQ(whole, pattern(8192));
    EXPECT_EQ(write_queue(), 0u) << "handed back";
    ASSERT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
    EXPECT_EQ(unsent, 0u);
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
