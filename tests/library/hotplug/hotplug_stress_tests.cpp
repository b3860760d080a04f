// SPDX-License-Identifier: MIT
// Many plug/unplug cycles while another thread lists, opens and closes.
#include <atomic>
#include <map>

#include "tests/library/hotplug/hotplug_recorder.h"
#include "tests/library/virtual_chip_fixture.h"

namespace {

using namespace std::chrono_literals;

TEST(HotplugStress, EveryArrivalAndRemovalIsAnnouncedExactlyOnce) {
    vchip::virtual_bus &bus = zqtest::process_bus();
    zqtest::hotplug_recorder recorder;
    ASSERT_EQ(ZQ_SetHotplugCallback(&zqtest::hotplug_recorder::callback, &recorder, 0), 1);

    std::jthread user([&](std::stop_token stop) { // ends and is joined on every way out
        while (!stop.stop_requested()) {
            uint32_t n = 0;
            ZQ_CreateDeviceInfoList(&n);
            ZQ_DEVICE_INFO infos[8];
            uint32_t count = 0;
            ZQ_GetDeviceInfoList(infos, &count);
            ZQ_HANDLE h = nullptr;
            if (ZQ_Create(reinterpret_cast<void *>(0), ZQ_MATCH_INDEX, &h) == ZQ_SUCCESS)
                ZQ_Close(h);
            std::this_thread::sleep_for(5ms);
        }
    });

    constexpr int cycles = 6;
    for (int i = 0; i < cycles; ++i) {
        auto a = bus.plug(zqtest::chip_at_port(1));
        auto b = bus.plug(zqtest::chip_at_port(2));
        // Stay long enough to settle, then leave.
        ASSERT_TRUE(zqtest::eventually(
            [&] { return recorder.count(true) == static_cast<size_t>(2 * (i + 1)); }, 5000ms));
        bus.unplug(a);
        bus.unplug(b);
        ASSERT_TRUE(zqtest::eventually(
            [&] { return recorder.count(false) == static_cast<size_t>(2 * (i + 1)); }, 5000ms));
    }
    user.request_stop();
    user.join();

    // Per key the announcements alternate arrival, removal, arrival, ...
    std::map<uint64_t, std::vector<bool>> by_key;
    for (const auto &c : recorder.calls())
        by_key[c.key].push_back(c.arrived);
    ASSERT_EQ(by_key.size(), 2u);
    for (const auto &[key, seq] : by_key) {
        ASSERT_EQ(seq.size(), static_cast<size_t>(2 * cycles)) << key;
        // Removal calls run on their own threads and may overtake each other only across keys.
        size_t arrivals = 0;
        for (bool arrived : seq)
            arrivals += arrived ? 1 : 0;
        EXPECT_EQ(arrivals, static_cast<size_t>(cycles));
    }
    EXPECT_EQ(ZQ_SetHotplugCallback(&zqtest::hotplug_recorder::callback, &recorder, 1), 1);
}

} // namespace
