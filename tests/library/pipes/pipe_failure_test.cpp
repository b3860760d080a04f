// SPDX-License-Identifier: MIT
// Deadlines and failures of channel 4: time-outs, stalls, a vanished device, and flushes.
#include <cerrno>
#include <string>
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

// How often `needle` occurs in `text`.
size_t occurrences(const std::string &text, const std::string &needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Waits until every URB of channel 4's pipe in `direction` is back from the chip (idle).
bool all_urbs_idle(ZQ_HANDLE handle, const log_capture &log, uint32_t direction, int urbs) {
    const std::string idle = " q_urb:" + std::to_string(urbs) + " ";
    return eventually([&] {
        ZQ_DumpStatus(handle, fifo_channel, direction);
        return log.contains(idle);
    });
}

// A stall on the IN endpoint fails every URB in flight.  It is reported once, by its name (one
// message, reads fail until the application flushes); the flush clears the endpoint's halt and the
// pipe delivers data again.
TEST_F(PipeFailure, InStallIsReportedOnceAndTheFlushRecoversThePipe) {
    open_fifo(fifo_params(512, 16, 4));
    log_capture log(3);
    chip->fail_transfers(fifo_in, -EPIPE);
    std::vector<uint8_t> got;
    uint32_t moved = 99;
    EXPECT_EQ(read(got, 10, 5000, &moved), ZQ_STALLED);
    EXPECT_EQ(moved, 0u);
    ASSERT_TRUE(all_urbs_idle(handle, log, 0, 4)) << log.text();
    EXPECT_EQ(read(got, 10, 100, &moved), ZQ_STALLED) << "the failure stays until a flush";
    EXPECT_EQ(occurrences(log.text(), "EP85 callback failure"), 1u) << log.text();
    EXPECT_TRUE(chip->halted(fifo_in));

    EXPECT_EQ(ZQ_FlushPipe(handle, fifo_in), ZQ_SUCCESS);
    EXPECT_FALSE(chip->halted(fifo_in)) << "the flush clears the halt";
    chip->queue_in(fifo_in, pattern(40, 0, 4));
    ASSERT_EQ(read(got, 40, 5000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, pattern(40, 0, 4));
    EXPECT_EQ(occurrences(log.text(), "EP85 callback failure"), 1u) << log.text();
}

// The same on the OUT endpoint: every transfer in flight stalls, one report, writes refused
// (and not counted) until the flush; the flush clears the halt and sends the stalled bytes
// again, first, and what follows after them.
TEST_F(PipeFailure, OutStallIsReportedOnceAndTheFlushSendsTheStalledBytesAgain) {
    open_fifo(fifo_params(512, 16, 4));
    chip->set_out_sink(fifo_out, [](const std::vector<uint8_t> &) { return vchip::reply{}; });
    log_capture log(3);
    chip->fail_transfers(fifo_out, -EPIPE);
    // The stall may already show while the write hands over its second buffer.
    uint32_t moved = 0;
    const ZQ_STATUS first = write(pattern(1024), 5000, &moved);
    ASSERT_TRUE(first == ZQ_SUCCESS || first == ZQ_STALLED) << first;
    const uint32_t accepted = moved;
    ASSERT_GT(accepted, 0u);
    ASSERT_TRUE(all_urbs_idle(handle, log, 1, 4)) << log.text();
    EXPECT_EQ(write(pattern(10), 5000, &moved), ZQ_STALLED);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(write_queue(), accepted) << "refused bytes are not counted";
    EXPECT_EQ(occurrences(log.text(), "EP5 callback failure"), 1u) << log.text();
    EXPECT_TRUE(chip->halted(fifo_out));
    EXPECT_TRUE(chip->received(fifo_out).empty());

    EXPECT_EQ(ZQ_FlushPipe(handle, fifo_out), ZQ_SUCCESS);
    EXPECT_FALSE(chip->halted(fifo_out));
    ASSERT_EQ(write(pattern(100, accepted), 5000, &moved), ZQ_SUCCESS);
    ASSERT_TRUE(eventually([&] { return chip->received(fifo_out).size() == accepted + 100; }));
    EXPECT_EQ(chip->received(fifo_out), pattern(accepted + 100));
    EXPECT_TRUE(eventually([&] { return write_queue() == 0; }));
}

// A stall left on an endpoint by an earlier user (halted until the host clears it) does not
// break the next open: the pipe clears the halt when it is set up.
class StallLeftBehind : public FifoChannelTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(StallLeftBehind, IsClearedByTheNextOpen) {
    const uint8_t endpoint = GetParam();
    open_fifo(fifo_params(512, 16, 4));
    chip->fail_transfers(endpoint, -EPIPE);
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    if (endpoint == fifo_in) {
        EXPECT_EQ(read(got, 10, 5000, &moved), ZQ_STALLED);
    } else {
        ASSERT_TRUE(eventually([&] { return write(pattern(10), 100, &moved) == ZQ_STALLED; }));
    }
    ASSERT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
    ASSERT_TRUE(chip->halted(endpoint)) << "the close leaves the halt (nothing clears it but the host)";

    const ZQ_TRANSFER_PARAMS params = fifo_params(512, 16, 4);
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    handle = open_index(0);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(chip->halted(endpoint));
    chip->clear_requests();
    ASSERT_EQ(write(pattern(3000, 0, 9), 5000, &moved), ZQ_SUCCESS);
    ASSERT_EQ(read(got, 3000, 5000, &moved), ZQ_SUCCESS);
    EXPECT_TRUE(got == pattern(3000, 0, 9)) << "the loopback does not come back whole";
}

INSTANTIATE_TEST_SUITE_P(Endpoints, StallLeftBehind, ::testing::Values(fifo_in, fifo_out),
                         [](const auto &tested) { return tested.param == fifo_in ? "In" : "Out"; });

enum class in_failure { unplug, stall, bus_error };

struct in_failure_case {
    const char *name;
    in_failure kind;
    ZQ_STATUS reported;
};

void PrintTo(const in_failure_case &c, std::ostream *out) {
    *out << c.name;
}

class DataBeforeFailure : public FifoChannelTest, public ::testing::WithParamInterface<in_failure_case> {};

// Everything the chip delivered before the failure is read first, in order and whole; the
// read that empties the pipe succeeds with what it got, and the failure comes with the next
// read.
TEST_P(DataBeforeFailure, IsReadFirstAndTheFailureComesAfterIt) {
    const in_failure_case c = GetParam();
    open_fifo(fifo_params(512, 16, 4));
    log_capture log(1);
    for (uint32_t i = 0; i < 5; ++i)
        chip->queue_in(fifo_in, pattern(512, 512 * i));
    chip->queue_in(fifo_in, pattern(100, 2560));
    ASSERT_TRUE(eventually([&] { return read_queue() == 2660; }));
    switch (c.kind) {
    case in_failure::unplug:
        bus->unplug(chip);
        break;
    case in_failure::stall:
        chip->fail_transfers(fifo_in, -EPIPE);
        break;
    case in_failure::bus_error:
        chip->fail_transfers(fifo_in, -EPROTO);
        break;
    }
    // The pipe learns of it from a failed transfer or, after an unplug, maybe first from a
    // refused submission.
    ASSERT_TRUE(eventually([&] {
        return log.contains("EP85 callback failure") || log.contains("Failed to submit URB transfer");
    })) << log.text();

    std::vector<uint8_t> got;
    uint32_t moved = 0;
    ASSERT_EQ(read(got, 1000, 5000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, pattern(1000));
    ASSERT_EQ(read(got, 4000, 5000, &moved), ZQ_SUCCESS);
    ASSERT_EQ(moved, 1660u);
    got.resize(moved);
    EXPECT_EQ(got, pattern(1660, 1000));
    EXPECT_EQ(read_queue(), 0u);
    EXPECT_EQ(read(got, 10, 5000, &moved), c.reported);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(read(got, 10, 0, &moved), c.reported);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DataBeforeFailure,
                         ::testing::Values(in_failure_case{"Unplug", in_failure::unplug, ZQ_DEVICE_GONE},
                                           in_failure_case{"Stall", in_failure::stall, ZQ_STALLED},
                                           in_failure_case{"BusError", in_failure::bus_error, ZQ_IO_FAILED}),
                         [](const auto &tested) { return std::string(tested.param.name); });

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
        return r == ZQ_STALLED;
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
