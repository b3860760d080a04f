// SPDX-License-Identifier: MIT
// The chip's notifications on interrupt endpoint 0x86.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::eventually;
using zqtest::VirtualChipTest;

struct received {
    std::mutex lock;
    std::vector<uint32_t> kinds;
    std::vector<void *> data;
    std::vector<std::thread::id> threads;

    size_t count() {
        std::lock_guard<std::mutex> g(lock);
        return kinds.size();
    }
};

void on_notification(void *context, uint32_t kind, void *data) {
    auto *r = static_cast<received *>(context);
    std::lock_guard<std::mutex> g(r->lock);
    r->kinds.push_back(kind);
    r->data.push_back(data);
    r->threads.push_back(std::this_thread::get_id());
}

const std::vector<uint8_t> chip_event = {0xEF, 0xBE, 0xAD, 0xDE};

class Notifications : public VirtualChipTest {
protected:
    void SetUp() override {
        chip = plug_chip(1);
        handle = open_index(0);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(ZQ_SetNotificationCallback(handle, &on_notification, &got), ZQ_SUCCESS);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
        }
    }
    std::shared_ptr<vchip::virtual_chip> chip;
    ZQ_HANDLE handle = nullptr;
    received got;
};

TEST_F(Notifications, ChipEventCallsTheCallbackOnTheEventThread) {
    chip->notify(chip_event);
    ASSERT_TRUE(eventually([&] { return got.count() == 1; }));
    std::lock_guard<std::mutex> g(got.lock);
    EXPECT_EQ(got.kinds[0], ZQ_NOTIFY_CHIP_EVENT);
    EXPECT_EQ(got.data[0], nullptr);
    EXPECT_NE(got.threads[0], std::this_thread::get_id());
}

struct invalid_case {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *line;
};

// Test names and listings show the case name, never the bytes of the case.
void PrintTo(const invalid_case &c, std::ostream *os) {
    *os << c.name;
}

class InvalidNotification : public Notifications, public ::testing::WithParamInterface<invalid_case> {};

TEST_P(InvalidNotification, IsLoggedDroppedAndTheTransferKeepsRunning) {
    zqtest::log_capture log(1);
    chip->notify(GetParam().bytes);
    ASSERT_TRUE(eventually([&] { return log.contains(GetParam().line); }));
    // A valid event afterwards still arrives: the transfer was submitted again.
    chip->notify(chip_event);
    ASSERT_TRUE(eventually([&] { return got.count() == 1; }));
    std::lock_guard<std::mutex> g(got.lock);
    EXPECT_EQ(got.kinds, std::vector<uint32_t>{ZQ_NOTIFY_CHIP_EVENT});
}

INSTANTIATE_TEST_SUITE_P(
    Messages, InvalidNotification,
    ::testing::Values(
        invalid_case{"three_bytes", {0xEF, 0xBE, 0xAD}, "Invalid ZQ312 notification length 3\r\n"},
        // Five bytes reach the 4-byte transfer as a 4-byte message and a 1-byte rest.
        invalid_case{"five_bytes", {0x01, 0x02, 0x03, 0x04, 0x05}, "Invalid ZQ312 notification length 1\r\n"},
        invalid_case{"wrong_byte_order", {0xDE, 0xAD, 0xBE, 0xEF}, "Invalid ZQ312 notification value\r\n"}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

TEST_F(Notifications, ClearedCallbackIsNotCalledAndTheTransferGoesOn) {
    ZQ_ClearNotificationCallback(handle);
    zqtest::log_capture log(3);
    chip->notify(chip_event);
    // Completions come in order: once the marker is logged, the event before it was handled.
    chip->notify({0x01, 0x02, 0x03});
    ASSERT_TRUE(eventually([&] { return log.contains("Invalid ZQ312 notification length 3\r\n"); }));
    EXPECT_EQ(got.count(), 0u);
    ASSERT_EQ(ZQ_SetNotificationCallback(handle, &on_notification, &got), ZQ_SUCCESS);
    chip->notify(chip_event);
    ASSERT_TRUE(eventually([&] { return got.count() == 1; }));
    EXPECT_FALSE(log.contains("Invalid ZQ312 notification value"));
}

TEST_F(Notifications, UnpluggingEndsTheTransferAndCloseDoesNotWait) {
    bus->unplug(chip);
    uint32_t count = 99;
    ASSERT_TRUE(eventually([&] { return ZQ_CreateDeviceInfoList(&count) == ZQ_SUCCESS && count == 0; }));
    // Close must return although the chip can never answer again; ctest's time-out bounds it.
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
}

TEST_F(Notifications, CloseWhileEventsKeepArrivingReturns) {
    std::jthread sender([&](std::stop_token stop) { // ends and is joined on every way out
        while (!stop.stop_requested()) {
            chip->notify(chip_event);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    ASSERT_TRUE(eventually([&] { return got.count() > 3; }));
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
    sender.request_stop();
    sender.join();
}

} // namespace
