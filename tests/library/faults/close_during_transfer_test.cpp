// SPDX-License-Identifier: MIT
// ZQ_Close from another thread while a pipe read waits for data (or a write for a free
// buffer).  The call that is already waiting inside the pipe returns promptly with
// ZQ_ABORTED; Close waits until it has left the pipe before the pipe goes away.  (A call that has not yet passed the handle
// check when Close begins is not covered: the application must not race its own Close.)
#include <chrono>
#include <future>
#include <thread>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

struct read_result {
    ZQ_STATUS status;
    uint32_t transferred;
};

class CloseDuringTransfer : public FifoChannelTest,
                            public ::testing::WithParamInterface<uint32_t /* unlocked */> {};

TEST_P(CloseDuringTransfer, WaitingReadEndsAbortedAndTheCloseSucceeds) {
    ZQ_TRANSFER_PARAMS params = fifo_params(4096);
    params.in_params.unlocked = GetParam();
    open_fifo(params);
    auto waiting = std::async(std::launch::async, [h = handle] {
        std::vector<uint8_t> into(64, 0xEE);
        read_result r{0, 99};
        r.status = ZQ_ReadPipeEx(h, fifo_channel, into.data(), 64, &r.transferred, 60000);
        return r;
    });
    // Give the read time to pass the handle check and wait; the close must not depend on it.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready) << "the read kept waiting after the close";
    const read_result r = waiting.get();
    EXPECT_EQ(r.status, ZQ_ABORTED);
    EXPECT_EQ(r.transferred, 0u);
}

// The same for a write waiting for a free buffer while the chip holds every transfer: it ends
// with ZQ_ABORTED, reporting the bytes it had queued.
TEST_P(CloseDuringTransfer, WriteWaitingForABufferEndsAbortedToo) {
    ZQ_TRANSFER_PARAMS params = fifo_params(512, 8, 2);
    params.out_params.unlocked = GetParam();
    open_fifo(params);
    chip->hold_in(fifo_out, true);
    const std::vector<uint8_t> stream = pattern(64 * 512);
    auto writing = std::async(std::launch::async, [h = handle, &stream] {
        read_result r{0, 0};
        r.status = ZQ_WritePipeEx(h, fifo_channel, stream.data(), static_cast<uint32_t>(stream.size()),
                                  &r.transferred, 60000);
        return r;
    });
    ASSERT_TRUE(eventually([&] { return write_queue() == 8 * 512; }));
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
    ASSERT_EQ(writing.wait_for(30s), std::future_status::ready) << "the write kept waiting after the close";
    const read_result r = writing.get();
    EXPECT_EQ(r.status, ZQ_ABORTED);
    EXPECT_EQ(r.transferred, 8u * 512u);
}

INSTANTIATE_TEST_SUITE_P(PipeLocking, CloseDuringTransfer, ::testing::Values(0u, 1u),
                         [](const auto &tested) { return tested.param != 0 ? "Unlocked" : "Locked"; });

} // namespace
} // namespace zqtest
