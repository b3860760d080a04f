// SPDX-License-Identifier: MIT
// The chip leaving the bus in the middle of each kind of operation: the operation ends with a
// failure status, the handle still closes, and nothing is left behind (the sanitizer runs
// check the leaks).
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "tests/library/hotplug/hotplug_recorder.h"
#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

bool chip_unlisted() {
    uint32_t count = 99;
    return ZQ_CreateDeviceInfoList(&count) == ZQ_SUCCESS && count == 0;
}

vchip::control_fault unplug_on(std::function<bool(const vchip::setup_packet &)> matches) {
    return {std::move(matches), vchip::fault::unplug};
}

class UnplugDuring : public FifoChannelTest {};

// FIFO mode's start first reads the record head, then sends the FIFO set-up command.
TEST_F(UnplugDuring, CreateAtTheRecordHeadReadFailsTheOpen) {
    chip = plug_chip(1);
    const ZQ_TRANSFER_PARAMS params = fifo_params();
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    chip->add_control_fault(unplug_on([](const vchip::setup_packet &s) { return s.request == 1; }));
    ZQ_HANDLE h = reinterpret_cast<ZQ_HANDLE>(0x1);
    EXPECT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h), ZQ_DEVICE_GONE);
    EXPECT_EQ(h, nullptr);
    EXPECT_TRUE(eventually(chip_unlisted));
}

// The chip is gone after the set-up command: whatever Create answers, the handle it may give
// reports the loss on its pipes and closes.
TEST_F(UnplugDuring, CreateAtTheFifoSetupCommandLeavesNoWorkingHandle) {
    chip = plug_chip(1);
    const ZQ_TRANSFER_PARAMS params = fifo_params();
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    chip->add_control_fault(unplug_on([](const vchip::setup_packet &s) { return s.request == 4; }));
    ZQ_HANDLE h = nullptr;
    const ZQ_STATUS created = ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h);
    if (created == ZQ_SUCCESS) {
        ASSERT_NE(h, nullptr);
        std::vector<uint8_t> got(10);
        uint32_t moved = 99;
        EXPECT_EQ(ZQ_ReadPipeEx(h, fifo_channel, got.data(), 10, &moved, 5000), ZQ_DEVICE_GONE);
        EXPECT_EQ(moved, 0u);
        EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
    } else {
        EXPECT_EQ(created, ZQ_OPEN_FAILED);
        EXPECT_EQ(h, nullptr);
    }
    EXPECT_TRUE(eventually(chip_unlisted));
}

struct config_case {
    const char *name;
    uint8_t request_type; // of the request that meets the unplug
    bool write;
};
void PrintTo(const config_case &c, std::ostream *out) {
    *out << c.name;
}

class UnplugDuringConfiguration : public VirtualChipTest,
                                  public ::testing::WithParamInterface<config_case> {};

TEST_P(UnplugDuringConfiguration, IsReportedAsGoneAndTheHandleCloses) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> record = chip->record();
    const uint8_t type = GetParam().request_type;
    // The whole-record transfer, not the 4-byte length read that precedes a read.
    chip->add_control_fault(unplug_on([type](const vchip::setup_packet &s) {
        return s.request == 1 && s.request_type == type && s.length > 4;
    }));
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0xEE);
    if (GetParam().write)
        EXPECT_EQ(ZQ_SetChipConfiguration(h, record.data()), ZQ_DEVICE_GONE);
    else
        EXPECT_EQ(ZQ_GetChipConfiguration(h, buffer.data()), ZQ_DEVICE_GONE);
    EXPECT_TRUE(eventually(chip_unlisted));
    EXPECT_EQ(ZQ_GetChipConfiguration(h, buffer.data()), ZQ_DEVICE_GONE);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Directions, UnplugDuringConfiguration,
                         ::testing::Values(config_case{"Read", 0xC0, false},
                                           config_case{"Write", 0x40, true}),
                         [](const auto &tested) { return std::string(tested.param.name); });

// A read waiting for data ends with the loss, keeping what it had delivered before.
TEST_F(UnplugDuring, WaitingPipeReadReportsTheDeviceGone) {
    open_fifo(fifo_params(4096));
    chip->queue_in(fifo_in, pattern(100));
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    ASSERT_EQ(read(got, 100, 5000, &moved), ZQ_SUCCESS);
    ASSERT_EQ(got, pattern(100));

    auto waiting = std::async(std::launch::async, [&] {
        std::vector<uint8_t> more(64);
        uint32_t n = 99;
        const ZQ_STATUS s = ZQ_ReadPipeEx(handle, fifo_channel, more.data(), 64, &n, 20000);
        return std::make_pair(s, n);
    });
    std::this_thread::sleep_for(100ms); // let the read start waiting; the outcome does not depend on it
    bus->unplug(chip);
    ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready);
    const auto [status, n] = waiting.get();
    EXPECT_EQ(status, ZQ_DEVICE_GONE);
    EXPECT_EQ(n, 0u);
}

// A write blocked on full buffers ends with the loss; what it had accepted is not lost: it
// is either at the chip or fetched back as unsent.
TEST_F(UnplugDuring, BlockedPipeWriteReportsTheDeviceGoneAndKeepsItsData) {
    open_fifo(fifo_params(512, 8, 2));
    chip->hold_in(fifo_out, true);
    const std::vector<uint8_t> stream = pattern(64 * 512, 0, 5);
    auto writing = std::async(std::launch::async, [&] {
        uint32_t n = 0;
        const ZQ_STATUS s = ZQ_WritePipeEx(handle, fifo_channel, stream.data(),
                                           static_cast<uint32_t>(stream.size()), &n, 20000);
        return std::make_pair(s, n);
    });
    ASSERT_TRUE(eventually([&] { return write_queue() >= 8 * 512; }));
    bus->unplug(chip);
    ASSERT_EQ(writing.wait_for(30s), std::future_status::ready);
    const auto [status, accepted] = writing.get();
    EXPECT_EQ(status, ZQ_DEVICE_GONE);
    ASSERT_LT(accepted, stream.size());

    const std::vector<uint8_t> joined = received_then_unsent();
    EXPECT_EQ(joined, std::vector<uint8_t>(stream.begin(), stream.begin() + accepted));
}

void count_notification(void *context, uint32_t, void *) {
    static_cast<std::atomic<int> *>(context)->fetch_add(1);
}

TEST_F(UnplugDuring, NotificationStreamEndsAndTheHandleCloses) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    std::atomic<int> calls{0};
    ASSERT_EQ(ZQ_SetNotificationCallback(h, &count_notification, &calls), ZQ_SUCCESS);
    std::jthread sender([&](std::stop_token stop) { // ends and is joined on every way out
        while (!stop.stop_requested()) {
            chip->notify({0xEF, 0xBE, 0xAD, 0xDE});
            std::this_thread::sleep_for(200us);
        }
    });
    ASSERT_TRUE(eventually([&] { return calls.load() > 5; }));
    bus->unplug(chip);
    EXPECT_TRUE(eventually(chip_unlisted));
    const int after_unplug = calls.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls.load(), after_unplug);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
    sender.request_stop();
    sender.join();
}

// A client's arrival announcement holds its thread while the chip is pulled out; the removal
// is still announced once, after it, and nothing waits forever.
struct blocking_client {
    std::mutex lock;
    std::promise<void> entered;
    std::shared_future<void> release;
    bool announced_entry = false;
    std::atomic<bool> left{false};
    hotplug_recorder recorder;

    static void callback(uint64_t key, ZQ_DEVICE_INFO *info, int32_t arrived, void *context) {
        auto *self = static_cast<blocking_client *>(context);
        hotplug_recorder::callback(key, info, arrived, &self->recorder);
        if (arrived == 0)
            return;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            if (self->announced_entry)
                return;
            self->announced_entry = true;
        }
        self->entered.set_value();
        self->release.wait_for(10s);
        self->left.store(true); // the last touch of the client
    }
};

TEST_F(UnplugDuring, HotplugArrivalAnnouncementStillRunning) {
    std::promise<void> release;
    blocking_client client;
    client.release = release.get_future().share();
    auto entered = client.entered.get_future();
    ASSERT_EQ(ZQ_SetHotplugCallback(&blocking_client::callback, &client, 0), 1);
    auto chip = plug_chip(2);
    ASSERT_EQ(entered.wait_for(10s), std::future_status::ready);
    bus->unplug(chip);
    ASSERT_TRUE(eventually([&] { return client.recorder.count(false) == 1; }, 5000ms));
    release.set_value();
    ASSERT_TRUE(eventually([&] { return client.left.load(); }));
    EXPECT_EQ(client.recorder.count(true), 1u);
    EXPECT_EQ(ZQ_SetHotplugCallback(&blocking_client::callback, &client, 1), 1);
    EXPECT_TRUE(chip_unlisted());
}

} // namespace
} // namespace zqtest
