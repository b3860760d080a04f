// SPDX-License-Identifier: MIT
// ZQ_FlushPipe from another thread while a read waits for data or a write for a free buffer:
// the waiting call ends at once with ZQ_ABORTED and the bytes it had moved, whether or not
// the pipe serialises its calls, and the pipe goes on working.
#include <chrono>
#include <future>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

struct call_result {
    ZQ_STATUS status = 0;
    uint32_t transferred = 0;
    std::vector<uint8_t> bytes;
};

class FlushAbortsWaitingCall : public FifoChannelTest,
                               public ::testing::WithParamInterface<uint32_t /* unlocked */> {
protected:
    // Flushes from a thread of its own; the flush must not wait for the call's time-out.
    void flush_from_another_thread(uint8_t endpoint) {
        auto flushing =
            std::async(std::launch::async, [h = handle, endpoint] { return ZQ_FlushPipe(h, endpoint); });
        ASSERT_EQ(flushing.wait_for(20s), std::future_status::ready) << "the flush waited behind the call";
        EXPECT_EQ(flushing.get(), ZQ_SUCCESS);
    }
};

TEST_P(FlushAbortsWaitingCall, ReadEndsAbortedWithTheBytesItHas) {
    ZQ_TRANSFER_PARAMS params = fifo_params(4096);
    params.in_params.unlocked = GetParam();
    open_fifo(params);
    chip->queue_in(fifo_in, pattern(10));
    ASSERT_TRUE(eventually([&] { return read_queue() == 10; }));
    auto waiting = std::async(std::launch::async, [h = handle] {
        call_result r;
        r.bytes.assign(64, 0xEE);
        r.status = ZQ_ReadPipeEx(h, fifo_channel, r.bytes.data(), 64, &r.transferred, 60000);
        return r;
    });
    // The read counts the 10 bytes as read once it has them; from then on it waits for more.
    ASSERT_TRUE(eventually([&] { return read_queue() == 0; }));
    flush_from_another_thread(fifo_in);
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready) << "the read kept waiting after the flush";
    const call_result r = waiting.get();
    EXPECT_EQ(r.status, ZQ_ABORTED);
    ASSERT_EQ(r.transferred, 10u);
    EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin(), r.bytes.begin() + 10), pattern(10));

    chip->queue_in(fifo_in, pattern(20, 0, 3));
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    ASSERT_EQ(read(got, 20, 5000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, pattern(20, 0, 3));
}

// The write has filled every free buffer while the chip holds its transfers.  The flush ends
// it; what it had queued is kept (still counted, and handed back whole as unsent).
TEST_P(FlushAbortsWaitingCall, WriteEndsAbortedAndItsQueuedBytesStay) {
    ZQ_TRANSFER_PARAMS params = fifo_params(512, 8, 2);
    params.out_params.unlocked = GetParam();
    open_fifo(params);
    chip->hold_in(fifo_out, true);
    const std::vector<uint8_t> stream = pattern(64 * 512);
    auto writing = std::async(std::launch::async, [h = handle, &stream] {
        call_result r;
        r.status = ZQ_WritePipeEx(h, fifo_channel, stream.data(), static_cast<uint32_t>(stream.size()),
                                  &r.transferred, 60000);
        return r;
    });
    ASSERT_TRUE(eventually([&] { return write_queue() == 8 * 512; }));
    flush_from_another_thread(fifo_out);
    ASSERT_EQ(writing.wait_for(20s), std::future_status::ready) << "the write kept waiting after the flush";
    const call_result r = writing.get();
    EXPECT_EQ(r.status, ZQ_ABORTED);
    ASSERT_EQ(r.transferred, 8u * 512u);
    EXPECT_EQ(write_queue(), 8u * 512u) << "the flush discarded accepted bytes";

    const std::vector<uint8_t> joined = received_then_unsent();
    EXPECT_EQ(joined, std::vector<uint8_t>(stream.begin(), stream.begin() + 8 * 512));

    chip->hold_in(fifo_out, false);
    ASSERT_EQ(ZQ_FlushPipe(handle, fifo_out), ZQ_SUCCESS);
    uint32_t moved = 0;
    ASSERT_EQ(write(pattern(100, 0, 9), 5000, &moved), ZQ_SUCCESS);
    ASSERT_TRUE(eventually([&] { return write_queue() == 0; }));
    const std::vector<uint8_t> received = chip->received(fifo_out);
    ASSERT_GE(received.size(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(received.end() - 100, received.end()), pattern(100, 0, 9));
}

INSTANTIATE_TEST_SUITE_P(PipeLocking, FlushAbortsWaitingCall, ::testing::Values(0u, 1u),
                         [](const auto &tested) { return tested.param != 0 ? "Unlocked" : "Locked"; });

} // namespace
} // namespace zqtest
