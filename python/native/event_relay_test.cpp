// SPDX-License-Identifier: MIT
// The event relay between the library's threads and the module's dispatcher: every event
// arrives once and in order per producer, waits end as they should, a full queue drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "python/native/event_relay.h"

namespace {

// The relay is one queue per process: every case starts by draining it.
void drain() {
    // Start comes first: in a relay left stopped by an earlier case, zqpy_wait would return -1 and
    // the loop would end with events still queued.
    zqpy_start();
    zqpy_event event;
    while (zqpy_wait(&event, 0) == 1) {
    }
}

TEST(EventRelay, EventsFromManyThreadsArriveOnceAndInOrderPerThread) {
    drain();
    constexpr int producers = 4, each = 500; // below the queue's capacity even if nobody reads
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([p] {
            ZQ_HOTPLUG_CALLBACK hotplug = zqpy_hotplug_callback(p);
            for (int i = 0; i < each; ++i) {
                // Even numbers travel as a hotplug key and odd ones as a notification kind, so one
                // sequence per thread also checks the order between the two callbacks.
                if (i % 2 == 0) {
                    ZQ_DEVICE_INFO info{};
                    std::snprintf(info.serial_text, sizeof info.serial_text, "P%d", p);
                    hotplug(static_cast<uint64_t>(i), &info, 1,
                            reinterpret_cast<void *>(static_cast<uintptr_t>(p + 1)));
                } else {
                    zqpy_notification_callback(reinterpret_cast<void *>(static_cast<uintptr_t>(p + 1)),
                                               static_cast<uint32_t>(i), nullptr);
                }
            }
        });
    }
    std::map<uint64_t, int> next; // token -> the i expected next
    int received = 0;
    zqpy_event event;
    while (received < producers * each) {
        ASSERT_EQ(zqpy_wait(&event, 10000), 1) << "after " << received << " events";
        const int i =
            event.type == ZQPY_EVENT_HOTPLUG ? static_cast<int>(event.key) : static_cast<int>(event.kind);
        // A token seen for the first time starts at 0 in the map. A lost, repeated or swapped
        // event shows up as a number other than the expected one.
        EXPECT_EQ(i, next[event.token]) << "token " << event.token;
        EXPECT_EQ(event.type, i % 2 == 0 ? ZQPY_EVENT_HOTPLUG : ZQPY_EVENT_NOTIFICATION);
        if (event.type == ZQPY_EVENT_HOTPLUG) {
            EXPECT_EQ(event.arrived, 1);
            EXPECT_EQ(std::string(event.info.serial_text), "P" + std::to_string(event.token - 1));
        }
        next[event.token] = i + 1;
        ++received;
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(next.size(), static_cast<size_t>(producers));
    // Nothing may be left over once all 2000 events have been counted.
    EXPECT_EQ(zqpy_wait(&event, 0), 0);
}

TEST(EventRelay, EverySlotIsADistinctCallbackAndThereAreNoMore) {
    std::vector<ZQ_HOTPLUG_CALLBACK> seen;
    for (int slot = 0; slot < ZQPY_HOTPLUG_SLOTS; ++slot) {
        ZQ_HOTPLUG_CALLBACK f = zqpy_hotplug_callback(slot);
        ASSERT_NE(f, nullptr);
        // Two slots sharing a function would collide in the library, which finds its clients by
        // callback address.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), f), 0);
        seen.push_back(f);
    }
    EXPECT_EQ(zqpy_hotplug_callback(ZQPY_HOTPLUG_SLOTS), nullptr);
    EXPECT_EQ(zqpy_hotplug_callback(-1), nullptr);
}

TEST(EventRelay, WaitTimesOutWithNothingQueuedAndStopWakesAWaiterUntilStart) {
    drain();
    zqpy_event event;
    EXPECT_EQ(zqpy_wait(&event, 50), 0);
    // zqpy_wait returns only 1, 0 or -1, so 2 stands for a waiter that has not stored its result.
    std::atomic<int> result{2};
    std::thread waiter([&] { result = zqpy_wait(&event, -1); });
    // It does not matter whether the waiter is already blocked: the broadcast wakes it if it is,
    // and otherwise it finds the flag set before it would wait.
    zqpy_stop();
    waiter.join();
    EXPECT_EQ(result.load(), -1);
    zqpy_notification_callback(nullptr, 2, nullptr);
    EXPECT_EQ(zqpy_wait(&event, -1), -1); // still stopped: queued events wait for a start
    zqpy_start();
    EXPECT_EQ(zqpy_wait(&event, 0), 1);
    EXPECT_EQ(event.kind, 2u);
}

TEST(EventRelay, AFullQueueDropsAndCountsInsteadOfBlockingTheProducer) {
    drain();
    const uint64_t before = zqpy_dropped();
    // Makes 4106 pushes into an empty ring of 4096, so the last ten are dropped. The count is
    // compared with its earlier value because draining does not reset it.
    for (int i = 0; i < ZQPY_QUEUE_CAPACITY + 10; ++i)
        zqpy_notification_callback(nullptr, static_cast<uint32_t>(i), nullptr);
    EXPECT_EQ(zqpy_dropped() - before, 10u);
    zqpy_event event;
    for (int i = 0; i < ZQPY_QUEUE_CAPACITY; ++i) {
        ASSERT_EQ(zqpy_wait(&event, 0), 1);
        ASSERT_EQ(event.kind, static_cast<uint32_t>(i)); // the oldest are kept
    }
    EXPECT_EQ(zqpy_wait(&event, 0), 0);
}

// One size is computed in event_relay.c and the other here, so both must see the same struct
// layout.
TEST(EventRelay, EventSizeMatchesTheLayout) {
    EXPECT_EQ(zqpy_event_size(), sizeof(zqpy_event));
}

} // namespace
