// SPDX-License-Identifier: MIT
// Stalls and errors on every endpoint of the chip: control endpoint 0, notification endpoint
// 0x86, bulk IN 0x85 and bulk OUT 0x05.  Each failure is reported as one, never as success;
// nothing hangs, the handle still closes, and no accepted data disappears.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

// --- endpoint 0 -------------------------------------------------------------------------

struct control_operation {
    const char *name;
    uint8_t request;          // the vendor request it sends
    bool reads;               // the request carries data from the chip
    ZQ_STATUS failure_status; // what it reports when that request fails
    ZQ_STATUS (*run)(ZQ_HANDLE);
};

std::vector<uint8_t> &record_buffer() {
    static std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE);
    return buffer;
}

const control_operation control_operations[] = {
    {"GetChipConfiguration", 1, true, ZQ_IO_FAILED,
     [](ZQ_HANDLE h) { return ZQ_GetChipConfiguration(h, record_buffer().data()); }},
    {"SetChipConfiguration", 1, false, ZQ_IO_FAILED,
     [](ZQ_HANDLE h) { return ZQ_SetChipConfiguration(h, record_buffer().data()); }},
    {"GetFirmwareVersion", 1, true, ZQ_IO_FAILED,
     [](ZQ_HANDLE h) {
         uint32_t version = 0;
         return ZQ_GetFirmwareVersion(h, &version);
     }},
    {"ReadGPIO", 2, true, ZQ_UNSUPPORTED,
     [](ZQ_HANDLE h) {
         uint32_t levels = 0;
         return ZQ_ReadGPIO(h, &levels);
     }},
    {"WriteGPIO", 2, false, ZQ_UNSUPPORTED, [](ZQ_HANDLE h) { return ZQ_WriteGPIO(h, 1, 1); }},
    {"AccessMemoryRead", 3, true, ZQ_IO_FAILED,
     [](ZQ_HANDLE h) {
         uint8_t bytes[16] = {};
         return ZQ_AccessMemory(h, 0, 0x100, bytes, sizeof bytes);
     }},
    {"AccessMemoryWrite", 3, false, ZQ_IO_FAILED,
     [](ZQ_HANDLE h) {
         uint8_t bytes[16] = {};
         return ZQ_AccessMemory(h, 1, 0x100, bytes, sizeof bytes);
     }},
};

struct control_fault_case {
    const char *name;
    vchip::fault kind;
    bool reads_only; // a short answer exists only for requests that read
    ZQ_STATUS names; // the status naming the fault's cause, or 0: the operation's own code
    bool gpio_names; // GPIO operations report it by that name too (else: unsupported)
};

void PrintTo(const control_fault_case &c, std::ostream *out) {
    *out << c.name;
}

class ControlEndpointFault : public VirtualChipTest,
                             public ::testing::WithParamInterface<control_fault_case> {};

// Every operation meets the fault on its first request, reports it, and works again after.
TEST_P(ControlEndpointFault, EveryVendorOperationReportsItAndRecovers) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    record_buffer() = chip->record();
    for (const control_operation &op : control_operations) {
        if (GetParam().reads_only && !op.reads)
            continue;
        SCOPED_TRACE(op.name);
        const uint8_t request = op.request;
        chip->add_control_fault({[request](const vchip::setup_packet &s) { return s.request == request; },
                                 GetParam().kind, 0, 1});
        const bool named = GetParam().names != 0 && (op.request != 2 || GetParam().gpio_names);
        EXPECT_EQ(op.run(h), named ? GetParam().names : op.failure_status);
        chip->clear_faults();
        EXPECT_EQ(op.run(h), ZQ_SUCCESS);
    }
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ControlEndpointFault,
    ::testing::Values(control_fault_case{"Stall", vchip::fault::stall, false, ZQ_STALLED, false},
                      control_fault_case{"BusError", vchip::fault::io_error, false, 0, false},
                      control_fault_case{"NoAnswer", vchip::fault::timeout, false, ZQ_TIMED_OUT, true},
                      control_fault_case{"EmptyAnswer", vchip::fault::short_reply, true, 0, false}),
    [](const auto &tested) { return std::string(tested.param.name); });

// --- notification endpoint 0x86 -----------------------------------------------------------

void count_call(void *context, uint32_t, void *) {
    static_cast<std::atomic<int> *>(context)->fetch_add(1);
}

class NotificationEndpointFault : public VirtualChipTest, public ::testing::WithParamInterface<int> {};

// A failed notification transfer ends the notifications quietly (it is not submitted again,
// so the chip's next notification stays with the chip); the handle goes on working and closes.
TEST_P(NotificationEndpointFault, EndsNotificationsAndLeavesTheHandleWorking) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    std::atomic<int> calls{0};
    ASSERT_EQ(ZQ_SetNotificationCallback(h, &count_call, &calls), ZQ_SUCCESS);
    chip->notify({0xEF, 0xBE, 0xAD, 0xDE});
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));
    chip->fail_transfers(0x86, GetParam());
    chip->notify({0xEF, 0xBE, 0xAD, 0xDE}); // wakes the waiting transfer, which meets the failure
    uint32_t version = 0;
    EXPECT_EQ(ZQ_GetFirmwareVersion(h, &version), ZQ_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // room for a wrong resubmission
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(chip->pending_in_bytes(0x86), 4u);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Statuses, NotificationEndpointFault, ::testing::Values(-EPIPE, -EPROTO, -EOVERFLOW),
                         [](const auto &tested) { return "errno" + std::to_string(-tested.param); });

// --- bulk endpoints 0x85 and 0x05 ---------------------------------------------------------

class BulkEndpointFault : public FifoChannelTest, public ::testing::WithParamInterface<int> {
protected:
    // What a transfer that ended with this errno is reported as: a stall by its name.
    static ZQ_STATUS reported() { return GetParam() == -EPIPE ? ZQ_STALLED : ZQ_IO_FAILED; }
};

// Data read before the failure arrives intact; the failure is then reported, never a time-out.
TEST_P(BulkEndpointFault, InFailureFollowsTheDataBeforeIt) {
    open_fifo(fifo_params(4096, 16, 1));
    chip->queue_in(fifo_in, pattern(300));
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    ASSERT_EQ(read(got, 300, 5000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, pattern(300));
    chip->fail_transfers(fifo_in, GetParam());
    moved = 99;
    EXPECT_EQ(read(got, 10, 10000, &moved), reported());
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(read(got, 10, 100, &moved), reported());
}

// Little-endian 32-bit counters first, first+1, ...: every 4-byte word of the stream is unique.
std::vector<uint8_t> counter_words(uint32_t first, uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = first; i < first + count; ++i)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(i >> shift));
    return bytes;
}

// A failed OUT transfer keeps its bytes: what reached the chip and what comes back as unsent
// hold every accepted word exactly once.  (With several transfers in flight the chip may
// already have taken a later transfer than the failed one, so the order across the failure is
// not kept; without a stall, only one transfer fails.)
TEST_P(BulkEndpointFault, OutFailureKeepsEveryAcceptedByteOnce) {
    open_fifo(fifo_params(512, 16, 2));
    chip->set_out_sink(fifo_out, [](const std::vector<uint8_t> &) { return vchip::reply{}; });
    uint32_t moved = 0;
    ASSERT_EQ(write(counter_words(0, 500), 5000, &moved), ZQ_SUCCESS);
    ASSERT_TRUE(eventually([&] { return chip->received(fifo_out).size() == 2000; }));
    EXPECT_EQ(chip->received(fifo_out), counter_words(0, 500));
    chip->fail_transfers(fifo_out, GetParam());
    // The failure shows on this write or a later one; the words accepted until then (whole
    // buffers) belong to the stream.
    const ZQ_STATUS second = write(counter_words(500, 750), 5000, &moved);
    ASSERT_TRUE(second == ZQ_SUCCESS || second == reported()) << second;
    uint32_t next = 500 + moved / 4;
    ASSERT_TRUE(eventually([&] {
        const ZQ_STATUS r = write(counter_words(next, 1), 0, &moved);
        next += moved / 4;
        return r == reported();
    }));

    const std::vector<uint8_t> joined = received_then_unsent();
    ASSERT_EQ(joined.size() % 4, 0u);
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < joined.size(); i += 4)
        seen.push_back(static_cast<uint32_t>(joined[i] | joined[i + 1] << 8 | joined[i + 2] << 16 |
                                             static_cast<uint32_t>(joined[i + 3]) << 24));
    std::sort(seen.begin(), seen.end());
    std::vector<uint32_t> expected(next);
    for (uint32_t i = 0; i < next; ++i)
        expected[i] = i;
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Statuses, BulkEndpointFault, ::testing::Values(-EPIPE, -EPROTO, -EOVERFLOW),
                         [](const auto &tested) { return "errno" + std::to_string(-tested.param); });

} // namespace
} // namespace zqtest
