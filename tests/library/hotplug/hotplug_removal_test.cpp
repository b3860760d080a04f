// SPDX-License-Identifier: MIT
// Removing a hotplug client: once ZQ_SetHotplugCallback(..., 1) has returned, the library no
// longer touches the client's context, so the application may free it.  An announcement
// still running is waited for; a client may remove itself from inside its own callback.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/library/virtual_chip_fixture.h"

namespace {

using namespace std::chrono_literals;

struct blocking_client {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> removal_returned{false};
    std::atomic<bool> removal_returned_while_running{false};
    std::atomic<int> finished{0};

    static void callback(uint64_t, ZQ_DEVICE_INFO *, int32_t, void *context) {
        auto *self = static_cast<blocking_client *>(context);
        self->entered = true;
        zqtest::eventually([&] { return self->release.load(); }, 60000ms);
        if (self->removal_returned.load())
            self->removal_returned_while_running = true;
        ++self->finished;
    }
};

class HotplugRemoval : public zqtest::VirtualChipTest {};

TEST_F(HotplugRemoval, WaitsForTheClientsRunningAnnouncement) {
    plug_chip(1);
    uint32_t n = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    blocking_client client;
    // A new client hears of the listed chip at once, on a thread of its own.
    ASSERT_EQ(ZQ_SetHotplugCallback(&blocking_client::callback, &client, 0), 1);
    ASSERT_TRUE(zqtest::eventually([&] { return client.entered.load(); }, 30000ms));

    std::jthread remover([&] {
        EXPECT_EQ(ZQ_SetHotplugCallback(&blocking_client::callback, &client, 1), 1);
        client.removal_returned = true;
    });
    // A removal that does not wait returns at once; give it the chance, then let the callback end.
    zqtest::eventually([&] { return client.removal_returned.load(); }, 500ms);
    client.release = true;
    remover.join();
    ASSERT_TRUE(zqtest::eventually([&] { return client.finished.load() > 0; }, 30000ms));
    EXPECT_FALSE(client.removal_returned_while_running.load());
}

struct self_removing_client {
    std::atomic<int> result{-1};
    static void callback(uint64_t, ZQ_DEVICE_INFO *, int32_t, void *context) {
        auto *self = static_cast<self_removing_client *>(context);
        self->result = ZQ_SetHotplugCallback(&self_removing_client::callback, context, 1);
    }
};

TEST_F(HotplugRemoval, AClientMayRemoveItselfFromItsCallback) {
    plug_chip(1);
    uint32_t n = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    self_removing_client client;
    ASSERT_EQ(ZQ_SetHotplugCallback(&self_removing_client::callback, &client, 0), 1);
    ASSERT_TRUE(zqtest::eventually([&] { return client.result.load() != -1; }, 30000ms));
    EXPECT_EQ(client.result.load(), 1);
}

} // namespace
