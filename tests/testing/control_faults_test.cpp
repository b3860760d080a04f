// SPDX-License-Identifier: MIT
// Faults injected through zq312-virtual's control socket while the library works with the chip:
// a stalled endpoint, a NAKed vendor request, a chip that drops off the bus mid-stream.
#include <atomic>
#include <chrono>
#include <vector>

#include "tests/library/pipes/fifo_channel_fixture.h"
#include "tests/testing/control_fixture.h"

namespace {

using namespace std::chrono_literals;
using zqtest::eventually;

class ControlFaults : public zqtest::ControlledChips {
protected:
    void open_fifo() {
        const ZQ_TRANSFER_PARAMS params = zqtest::fifo_params(4096, 16, 2);
        ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
        open_default();
    }
    void open_default() {
        ASSERT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &handle), ZQ_SUCCESS);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        if (handle)
            ZQ_Close(handle);
    }
    ZQ_STATUS write(const std::vector<uint8_t> &bytes, uint32_t *moved) {
        return ZQ_WritePipeEx(handle, zqtest::fifo_channel, bytes.data(), static_cast<uint32_t>(bytes.size()),
                              moved, 5000);
    }
    ZQ_STATUS read(std::vector<uint8_t> &into, uint32_t length, uint32_t *moved) {
        into.assign(length, 0);
        return ZQ_ReadPipeEx(handle, zqtest::fifo_channel, into.data(), length, moved, 5000);
    }

    ZQ_HANDLE handle = nullptr;
};

TEST_F(ControlFaults, StalledInEndpointFailsTheReadUntilCleared) {
    open_fifo();
    uint32_t moved = 0;
    std::vector<uint8_t> got;
    ASSERT_EQ(write(zqtest::pattern(1000), &moved), ZQ_SUCCESS);
    ASSERT_EQ(read(got, 1000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, zqtest::pattern(1000));
    control("stall 1 0x85");
    EXPECT_EQ(read(got, 100, &moved), ZQ_STALLED);
    EXPECT_EQ(moved, 0u);
}

TEST_F(ControlFaults, NakedVendorRequestFailsOnceThenWorks) {
    open_default();
    std::vector<uint8_t> record(ZQ_CONFIG_RECORD_SIZE);
    control("nak 1 1");
    EXPECT_EQ(ZQ_GetChipConfiguration(handle, record.data()), ZQ_TIMED_OUT); // after the library's time-out
    EXPECT_EQ(ZQ_GetChipConfiguration(handle, record.data()), ZQ_SUCCESS);
    EXPECT_EQ(record[0] | record[1] << 8, 4064);
}

// "nak 1 1 1 in after 2": a whole record read (two requests) and the write go through; the
// read after them is not answered, and the one after that is again.
TEST_F(ControlFaults, NakedRequestInOneDirectionAfterOthersWentThrough) {
    open_default();
    std::vector<uint8_t> record(ZQ_CONFIG_RECORD_SIZE);
    control("nak 1 1 1 in after 2");
    ASSERT_EQ(ZQ_GetChipConfiguration(handle, record.data()), ZQ_SUCCESS);
    ASSERT_EQ(ZQ_SetChipConfiguration(handle, record.data()), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_GetChipConfiguration(handle, record.data()), ZQ_TIMED_OUT);
    EXPECT_EQ(ZQ_GetChipConfiguration(handle, record.data()), ZQ_SUCCESS);
}

// The chip falls off the bus 50000 bytes into a loopback stream: the pipe reports it and the
// chip leaves the list; re-plugged, it is listed again.
TEST_F(ControlFaults, ChipDroppingOffMidStreamIsReportedAndLeavesTheList) {
    open_fifo();
    control("drop 1 50000");
    uint32_t moved = 0;
    std::vector<uint8_t> got;
    ZQ_STATUS status = write(zqtest::pattern(200000), &moved);
    uint64_t read_total = 0;
    while (status == ZQ_SUCCESS && read_total < 200000) {
        status = read(got, 4096, &moved);
        read_total += moved;
    }
    EXPECT_TRUE(status == ZQ_IO_FAILED || status == ZQ_DEVICE_GONE) << status;
    EXPECT_LE(read_total, 50000u);
    ASSERT_TRUE(eventually([] { return listed() == 0; }, 10s));
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
    control("replug 1");
    EXPECT_EQ(listed(), 1u);
}

void count_call(void *context, uint32_t, void *) {
    static_cast<std::atomic<int> *>(context)->fetch_add(1);
}

TEST_F(ControlFaults, NotifyReachesTheNotificationCallback) {
    open_default();
    std::atomic<int> calls{0};
    ASSERT_EQ(ZQ_SetNotificationCallback(handle, &count_call, &calls), ZQ_SUCCESS);
    control("notify ZQ0001");
    EXPECT_TRUE(eventually([&] { return calls.load() == 1; }, 10s));
}

} // namespace
