// SPDX-License-Identifier: MIT
// The table of opened handles alone: values that are never reused and never mistaken, and a
// close that waits for every call still using its object, from any number of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "library/session/handle_table.h"

namespace {

// An object that knows whether it is still alive: a call that reaches a destroyed one fails
// the test (and ASan sees the use after free).
struct tracked {
    static constexpr uint32_t alive_mark = 0xA11FE;
    explicit tracked(int id) : id(id) {}
    ~tracked() { mark = 0; }
    int id;
    volatile uint32_t mark = alive_mark;
};

using table = zq::handle_table<tracked>;

TEST(HandleTable, ValuesAreNeverReusedAndOnlyOpenValuesAreFound) {
    table t;
    std::set<ZQ_HANDLE> given;
    std::vector<ZQ_HANDLE> closed;
    // Far more opens than slots, each closed again: every value new, no stale one found.
    for (int i = 0; i < 2 * static_cast<int>(table::capacity); ++i) {
        const ZQ_HANDLE h = t.insert(std::make_unique<tracked>(i));
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(given.insert(h).second) << "value given out twice";
        {
            const auto p = t.find(h);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->id, i);
        }
        if (i % 3 != 0) {
            ASSERT_NE(t.begin_remove(h), nullptr);
            EXPECT_FALSE(t.find(h)) << "found while its close runs";
            EXPECT_EQ(t.begin_remove(h), nullptr) << "closed twice";
            EXPECT_NE(t.finish_remove(h), nullptr);
            closed.push_back(h);
        }
    }
    for (ZQ_HANDLE h : closed)
        EXPECT_FALSE(t.find(h));
    // Values never given out: null, a neighbour of a real one, an ordinary address.
    int local = 0;
    const auto real = reinterpret_cast<uintptr_t>(*given.begin());
    for (ZQ_HANDLE foreign :
         {static_cast<ZQ_HANDLE>(nullptr), reinterpret_cast<ZQ_HANDLE>(real ^ 0x100),
          reinterpret_cast<ZQ_HANDLE>(real | (uintptr_t{1} << 63)), reinterpret_cast<ZQ_HANDLE>(&local)}) {
        EXPECT_FALSE(t.find(foreign));
        EXPECT_EQ(t.begin_remove(foreign), nullptr);
    }
}

TEST(HandleTable, FullTableRefusesAndAClosedSlotIsTakenAgain) {
    table t;
    std::vector<ZQ_HANDLE> open;
    for (uint32_t i = 0; i < table::capacity; ++i) {
        open.push_back(t.insert(std::make_unique<tracked>(static_cast<int>(i))));
        ASSERT_NE(open.back(), nullptr);
    }
    EXPECT_EQ(t.insert(std::make_unique<tracked>(-1)), nullptr);
    ASSERT_NE(t.begin_remove(open[7]), nullptr);
    ASSERT_NE(t.finish_remove(open[7]), nullptr);
    const ZQ_HANDLE again = t.insert(std::make_unique<tracked>(-2));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(t.find(again)->id, -2);
    int counted = 0;
    t.for_each_open([&](ZQ_HANDLE, tracked *) { ++counted; });
    EXPECT_EQ(counted, static_cast<int>(table::capacity));
}

TEST(HandleTable, CloseWaitsUntilTheLastCallLetsGo) {
    table t;
    const ZQ_HANDLE h = t.insert(std::make_unique<tracked>(1));
    std::atomic<bool> pinned{false}, letting_go{false}, removed{false};
    std::thread call([&] {
        auto p = t.find(h);
        ASSERT_TRUE(p);
        pinned = true;
        // The close starts meanwhile; this call still owns a live object.
        while (t.find(h))
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(p->mark, tracked::alive_mark);
        EXPECT_FALSE(removed.load());
        letting_go = true;
        p.release();
    });
    while (!pinned)
        std::this_thread::yield();
    ASSERT_NE(t.begin_remove(h), nullptr);
    std::unique_ptr<tracked> object = t.finish_remove(h);
    removed = true;
    EXPECT_TRUE(letting_go.load()) << "the close went on while a call still pinned the object";
    ASSERT_NE(object, nullptr);
    call.join();
}

// Readers and writers on several handles while another thread closes and reopens them: no call
// ever sees a destroyed object, and every close returns.
TEST(HandleTable, CallsRacingClosesNeverReachADestroyedObject) {
    table t;
    constexpr int handles = 4;
    std::vector<std::atomic<ZQ_HANDLE>> current(handles);
    for (int i = 0; i < handles; ++i)
        current[i] = t.insert(std::make_unique<tracked>(i));
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> calls{0}, misses{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c)
        callers.emplace_back([&, c] {
            uint64_t n = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                const ZQ_HANDLE h = current[(n++ + c) % handles].load();
                if (auto p = t.find(h)) {
                    EXPECT_EQ(p->mark, tracked::alive_mark);
                    calls.fetch_add(1, std::memory_order_relaxed);
                } else {
                    misses.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    // Each round waits for the callers to make some calls, so closes and calls overlap.
    auto callers_moved_on = [&, seen = uint64_t{0}]() mutable {
        while (calls.load() + misses.load() < seen + 3)
            std::this_thread::yield();
        seen = calls.load() + misses.load();
    };
    for (int round = 0; round < 500; ++round) {
        callers_moved_on();
        const int i = round % handles;
        const ZQ_HANDLE old = current[i].load();
        ASSERT_NE(t.begin_remove(old), nullptr);
        ASSERT_NE(t.finish_remove(old), nullptr);
        current[i] = t.insert(std::make_unique<tracked>(i));
    }
    stop = true;
    for (auto &th : callers)
        th.join();
    EXPECT_GT(calls.load(), 0u) << misses.load() << " misses";
}

} // namespace
