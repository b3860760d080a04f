// SPDX-License-Identifier: MIT
// Hotplug clients: registration, settling of arrivals, removals, and the polling hand-over.
#include "tests/library/hotplug/hotplug_recorder.h"
#include "tests/library/virtual_chip_fixture.h"

#include <string>

namespace {

using namespace std::chrono_literals;
using zqtest::chip_at_port;
using zqtest::eventually;
using zqtest::hotplug_recorder;

class Hotplug : public zqtest::VirtualChipTest {
protected:
    hotplug_recorder recorder;
    ~Hotplug() override {
        ZQ_SetHotplugCallback(&hotplug_recorder::callback, &recorder, 1);
        // The next case starts on an empty bus with an empty list: run whole, one process runs
        // every case on the same bus.
        bus->unplug_all();
        EXPECT_TRUE(eventually([] { return listed() == 0; }));
    }
    int32_t add() { return ZQ_SetHotplugCallback(&hotplug_recorder::callback, &recorder, 0); }
    // Plugs a chip at `port` and waits until its arrival is announced as the `nth` one.  Arrivals
    // settle in the order they came, each as long as the other: once this marker is announced,
    // anything plugged before it would have been announced already.
    void announced_marker(uint32_t port, size_t nth) {
        plug_chip(port);
        ASSERT_TRUE(eventually([&] { return recorder.count(true) == nth; }, 5000ms));
        EXPECT_EQ(recorder.calls().back().serial, "ZQ000" + std::to_string(port));
    }
    static uint32_t listed() {
        uint32_t n = 0;
        ZQ_CreateDeviceInfoList(&n);
        return n;
    }
};

void other_callback(uint64_t, ZQ_DEVICE_INFO *, int32_t, void *) {}

TEST_F(Hotplug, RegistrationResults) {
    EXPECT_EQ(ZQ_SetHotplugCallback(nullptr, nullptr, 0), 0);
    EXPECT_EQ(add(), 1);
    EXPECT_EQ(add(), 0); // twice
    EXPECT_EQ(ZQ_SetHotplugCallback(&other_callback, nullptr, 0), 1);
    EXPECT_EQ(ZQ_SetHotplugCallback(&hotplug_recorder::callback, nullptr, 1), 1);
    EXPECT_EQ(ZQ_SetHotplugCallback(&hotplug_recorder::callback, nullptr, 1), 0);
    EXPECT_EQ(ZQ_SetHotplugCallback(&other_callback, nullptr, 1), 1);
}

TEST_F(Hotplug, NewClientHearsOfListedChipsThatAreNotOpen) {
    plug_chip(1);
    plug_chip(2);
    ASSERT_EQ(listed(), 2u);
    ZQ_HANDLE open = open_index(0);
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(add(), 1);
    ASSERT_TRUE(eventually([&] { return recorder.calls().size() >= 1; }));
    std::this_thread::sleep_for(300ms); // no second call may follow
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].arrived);
    EXPECT_EQ(calls[0].serial, "ZQ0002");
    EXPECT_EQ(ZQ_Close(open), ZQ_SUCCESS);
}

TEST_F(Hotplug, ArrivalSettlesThenRemovalIsAnnouncedAtOnce) {
    ASSERT_EQ(add(), 1);
    const auto plugged_at = std::chrono::steady_clock::now();
    auto chip = plug_chip(3);
    ASSERT_TRUE(eventually([&] { return recorder.count(true) == 1; }, 5000ms));
    const auto settled_after = std::chrono::steady_clock::now() - plugged_at;
    // Announced only after the settle time, with the strings read from the chip.
    EXPECT_GE(settled_after, 790ms);
    auto calls = recorder.calls();
    EXPECT_EQ(calls[0].serial, "ZQ0003");
    EXPECT_EQ(calls[0].product, "ZQ312 Bridge");
    EXPECT_EQ(calls[0].status_bits, ZQ_DEVICE_SUPER_SPEED);
    EXPECT_EQ(listed(), 1u);

    bus->unplug(chip);
    ASSERT_TRUE(eventually([&] { return recorder.count(false) == 1; }, 2000ms));
    calls = recorder.calls();
    EXPECT_EQ(calls.back().key, calls.front().key);
    EXPECT_EQ(calls.back().serial, "ZQ0003");
    EXPECT_EQ(listed(), 0u);
}

TEST_F(Hotplug, ChipPulledOutBeforeSettlingIsNeverAnnounced) {
    ASSERT_EQ(add(), 1);
    auto chip = plug_chip(1);
    std::this_thread::sleep_for(200ms);
    bus->unplug(chip);
    announced_marker(2, 1);
    EXPECT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(listed(), 1u);
}

TEST_F(Hotplug, ReenumeratingChipIsAnnouncedOnce) {
    ASSERT_EQ(add(), 1);
    auto chip = plug_chip(1);
    std::this_thread::sleep_for(150ms);
    bus->unplug(chip);
    std::this_thread::sleep_for(100ms);
    plug_chip(1);
    ASSERT_TRUE(eventually([&] { return recorder.count(true) == 1; }, 5000ms));
    announced_marker(2, 2);
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].serial, "ZQ0001");
    EXPECT_EQ(listed(), 2u);
}

TEST_F(Hotplug, ChipThatCannotBeOpenedIsNotAnnounced) {
    ASSERT_EQ(add(), 1);
    plug(chip_at_port(2), vchip::plug_options{false});
    announced_marker(3, 1);
    EXPECT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(listed(), 1u);
}

TEST_F(Hotplug, ClientsReplacePollingUntilTheLastOneLeaves) {
    plug_chip(1);
    ASSERT_EQ(listed(), 1u);
    ASSERT_EQ(add(), 1);
    ASSERT_TRUE(eventually([&] { return recorder.count(true) == 1; })); // the listed chip
    // A chip that arrives while a client is registered enters the list only through its
    // settled hotplug event, never through a refresh.
    plug_chip(2);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(listed(), 1u);
    ASSERT_TRUE(eventually([&] { return listed() == 2; }, 5000ms));
    // The announcement runs on its own thread; the recorder must outlive it.
    ASSERT_TRUE(eventually([&] { return recorder.count(true) == 2; }));

    EXPECT_EQ(ZQ_SetHotplugCallback(&hotplug_recorder::callback, &recorder, 1), 1);
    // Polling is back: a chip plugged now is seen by the next refreshes.
    plug_chip(3);
    EXPECT_TRUE(eventually([&] { return listed() == 3; }, 3000ms));
}

} // namespace
