// Deadlines and failures of channel 4: time-outs, stalls, a vanished device, and flushes.
#include <cerrno>
#include <thread>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using PipeFailure = FifoChannelTest;

TEST_F(PipeFailure, ReadTimesOutOnlyWhenNothingMoved) {
    open_fifo(fifo_params(4096));
    std::vector<uint8_t> got;
    uint32_t moved = 99;
    EXPECT_EQ(read(got, 10, 0, &moved), ZQ_TIMED_OUT);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(read(got, 10, 100, &moved), ZQ_TIMED_OUT);
    EXPECT_EQ(moved, 0u);

    chip->queue_in(fifo_in, pattern(30));
    EXPECT_EQ(read(got, 100, 300, &moved), ZQ_SUCCESS);
    EXPECT_EQ(moved, 30u);
    EXPECT_EQ(read_queue(), 0u);
}

// The chip takes nothing: a write fills the free buffers, then reports what it queued.
TEST_F(PipeFailure, WriteTimesOutOnlyWhenNothingMoved) {
    open_fifo(fifo_params(512, 4, 2));
    chip->hold_in(fifo_out, true);
    uint32_t moved = 0;
    EXPECT_EQ(write(pattern(3000), 300, &moved), ZQ_SUCCESS);
    EXPECT_EQ(moved, 4u * 512u);
    EXPECT_EQ(write_queue(), 4u * 512u);
    EXPECT_EQ(write(pattern(10), 100, &moved), ZQ_TIMED_OUT);
    EXPECT_EQ(moved, 0u);
}

// A time-out of 2^31 ms or more still waits for data rather than expiring at once.
TEST_F(PipeFailure, LongestTimeoutWaitsForData) {
    open_fifo(fifo_params(4096, 16, 4, 1));
    for (uint32_t timeout : {0x80000000u, 0xFFFFFFFFu}) {
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            chip->queue_in(fifo_in, pattern(20));
        });
        std::vector<uint8_t> got;
        uint32_t moved = 0;
        EXPECT_EQ(read(got, 20, timeout, &moved), ZQ_SUCCESS) << timeout;
        EXPECT_EQ(moved, 20u);
        late.join();
    }
}

// A stalled endpoint fails the pipe; the failure stays, also after a flush.
TEST_F(PipeFailure, StalledInEndpointFailsEveryReadAfterwards) {
    open_fifo(fifo_params(4096));
    log_capture log(1);
    chip->fail_transfers(fifo_in, -EPIPE);
    std::vector<uint8_t> got;
    uint32_t moved = 99;
    EXPECT_EQ(read(got, 10, 5000, &moved), ZQ_IO_FAILED);
    EXPECT_EQ(moved, 0u);
    EXPECT_TRUE(log.contains("EP85 callback failure LIBUSB_TRANSFER_STALL") ||
                log.contains("EP85 callback failure")) << log.text();
    EXPECT_EQ(read(got, 10, 100, &moved), ZQ_IO_FAILED);
    EXPECT_EQ(ZQ_FlushPipe(handle, fifo_in), ZQ_SUCCESS);
    EXPECT_EQ(read(got, 10, 100, &moved), ZQ_IO_FAILED);
}

TEST_F(PipeFailure, StalledOutTransferKeepsItsBytesQueued) {
    open_fifo(fifo_params(4096));
    chip->fail_transfers(fifo_out, -EPIPE);
    uint32_t moved = 0;
    EXPECT_EQ(write(pattern(1000), 1000, &moved), ZQ_SUCCESS);
    ASSERT_EQ(moved, 1000u);
    // Probes written before the stall is seen stay queued behind the failed transfer.
    uint32_t probes = 0;
    EXPECT_TRUE(eventually([&] {
        const ZQ_STATUS r = write(pattern(1), 0, &moved);
        probes += moved;
        return r == ZQ_IO_FAILED;
    }));
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(write_queue(), 1000u + probes);
}

TEST_F(PipeFailure, CompletedWriteLeavesNothingQueued) {
    open_fifo(fifo_params(4096));
    uint32_t moved = 0;
    EXPECT_EQ(write(pattern(1000), 1000, &moved), ZQ_SUCCESS);
    EXPECT_TRUE(eventually([&] { return chip->received(fifo_out).size() == 1000; }));
    EXPECT_TRUE(eventually([&] { return write_queue() == 0; }));
}

TEST_F(PipeFailure, UnpluggedDeviceIsGoneForReadsAndWrites) {
    open_fifo(fifo_params(4096));
    bus->unplug(chip);
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    EXPECT_TRUE(eventually([&] { return read(got, 10, 50, &moved) == ZQ_DEVICE_GONE; }));
    EXPECT_TRUE(eventually([&] { return write(pattern(100), 50, &moved) == ZQ_DEVICE_GONE; }));
    EXPECT_EQ(read(got, 10, 50, &moved), ZQ_DEVICE_GONE);
}

// Flushing a healthy IN pipe drops what was received and keeps the pipe working.
TEST_F(PipeFailure, FlushOfHealthyInPipeDiscardsAndKeepsWorking) {
    open_fifo(fifo_params(4096));
    chip->queue_in(fifo_in, pattern(100, 0, 1));
    ASSERT_TRUE(eventually([&] { return read_queue() == 100; }));
    EXPECT_EQ(ZQ_FlushPipe(handle, fifo_in), ZQ_SUCCESS);
    EXPECT_EQ(read_queue(), 0u);

    chip->queue_in(fifo_in, pattern(40, 0, 2));
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    EXPECT_EQ(read(got, 40, 5000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, pattern(40, 0, 2));
}

// A reset stops the pipes: reads report the cancellation, quietly, instead of waiting.
TEST_F(PipeFailure, ResetStopsThePipesWithoutAFailureMessage) {
    open_fifo(fifo_params(4096));
    log_capture log(1);
    ASSERT_EQ(ZQ_ResetDevicePort(handle), ZQ_SUCCESS);
    std::vector<uint8_t> got;
    uint32_t moved = 99;
    EXPECT_EQ(read(got, 10, 5000, &moved), ZQ_ABORTED);
    EXPECT_EQ(moved, 0u);
    EXPECT_FALSE(log.contains("callback failure")) << log.text();
}

} // namespace
} // namespace zqtest
