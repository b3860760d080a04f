// SPDX-License-Identifier: MIT
// ZQ_Close from another thread while a pipe read waits for data (or a write for a free
// buffer).  The call that is already waiting inside the pipe returns promptly with
// ZQ_ABORTED; Close waits until it has left the pipe before the pipe goes away.  Calls of any
// kind racing the close either finish on the open handle or find it closed: none reaches the
// handle after it was destroyed (the sanitizer runs see such a use).
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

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

// Threads that keep calling device and pipe functions on a handle while it is closed: every
// call either succeeds on the open handle or reports the handle closed (a pipe call caught
// inside the pipe, ZQ_ABORTED); the close waits for the calls that found the handle open.
// Opened in normal mode, the close itself is quick: a call still at work when the handle is
// destroyed would be seen.
using CloseRacingCalls = VirtualChipTest;

TEST_F(CloseRacingCalls, CallsRacingTheCloseNeverReachTheClosedHandle) {
    struct racing_call {
        std::function<ZQ_STATUS(ZQ_HANDLE)> run;
        ZQ_STATUS closed; // what it answers for a handle that is not open
    };
    const std::vector<racing_call> calls = {
        {[](ZQ_HANDLE h) {
             uint32_t version = 0;
             return ZQ_GetFirmwareVersion(h, &version);
         },
         ZQ_BAD_HANDLE},
        {[](ZQ_HANDLE h) {
             uint8_t descriptor[18] = {};
             uint32_t moved = 0;
             return ZQ_GetDescriptor(h, 1, 0, descriptor, sizeof descriptor, &moved);
         },
         ZQ_BAD_HANDLE},
        {[](ZQ_HANDLE h) {
             uint16_t vendor = 0, product = 0;
             return ZQ_GetVIDPID(h, &vendor, &product);
         },
         ZQ_BAD_HANDLE},
        {[](ZQ_HANDLE h) {
             uint8_t into[64];
             uint32_t moved = 0;
             const ZQ_STATUS s = ZQ_ReadPipeEx(h, fifo_channel, into, sizeof into, &moved, 20);
             return s == ZQ_BAD_ARGUMENT ? ZQ_SUCCESS : s; // no pipe set up in normal mode
         },
         ZQ_BAD_HANDLE},
        {[](ZQ_HANDLE h) {
             uint32_t queued = 0;
             const ZQ_STATUS s = ZQ_GetWriteQueueStatus(h, fifo_channel, &queued);
             return s == ZQ_BAD_ARGUMENT ? ZQ_SUCCESS : s; // no such channel in normal mode
         },
         ZQ_BAD_HANDLE},
    };
    const auto chip = plug_chip(1);
    for (int round = 0; round < 10; ++round) {
        ZQ_HANDLE handle = open_index(0);
        ASSERT_NE(handle, nullptr);
        std::atomic<bool> closed{false};
        std::atomic<int> started{0};
        std::vector<std::future<ZQ_STATUS>> racers;
        for (const racing_call &call : calls)
            racers.push_back(std::async(std::launch::async, [&, h = handle] {
                started.fetch_add(1);
                ZQ_STATUS unexpected = ZQ_SUCCESS;
                // One more round once the close has returned: then the handle is gone for good.
                for (bool last = false; !last;) {
                    last = closed.load();
                    const ZQ_STATUS s = call.run(h);
                    if (s != ZQ_SUCCESS && s != call.closed && s != ZQ_ABORTED && s != ZQ_TIMED_OUT)
                        unexpected = s;
                    if (last && s != call.closed)
                        unexpected = s == ZQ_SUCCESS ? ZQ_INTERNAL_FAILURE : s;
                }
                return unexpected;
            }));
        ASSERT_TRUE(eventually([&] { return started.load() == static_cast<int>(calls.size()); }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
        closed.store(true);
        for (size_t i = 0; i < racers.size(); ++i) {
            ASSERT_EQ(racers[i].wait_for(30s), std::future_status::ready) << "call " << i << " kept going";
            EXPECT_EQ(racers[i].get(), ZQ_SUCCESS)
                << "call " << i << " answered something else in round " << round;
        }
    }
}

} // namespace
} // namespace zqtest
