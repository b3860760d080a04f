// SPDX-License-Identifier: MIT
// The device cache's settling on a clock the test moves: an arrival is handed on once the
// settle time has passed on that clock and not before, an arrival that leaves before it
// settled is never handed on (nor its departure), and a departure is handed on at once.  No
// case waits for the settle time to pass.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "library/session/device_cache.h"

namespace {

using namespace std::chrono_literals;
using zq::auto_reset_event;
using zq::device_key;
using zq::settle_clock;

// A clock that stands still until the test moves it, and tells the test where the cache's
// worker waits.
class test_clock final : public settle_clock {
public:
    time_point now() override {
        std::lock_guard<std::mutex> guard(lock_);
        return now_;
    }
    bool wait_until(auto_reset_event &wake, time_point due) override {
        if (!enter(&wake, due))
            return false; // the time is up already
        wake.wait();      // signalled by the cache, or by advance(): the worker looks again
        leave();
        return true;
    }
    void wait(auto_reset_event &wake) override {
        enter(&wake, std::nullopt);
        wake.wait();
        leave();
    }

    // Moves the clock on and wakes a waiting worker so it looks at the time again.
    void advance(std::chrono::nanoseconds step) {
        auto_reset_event *waiter = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            now_ += step;
            waiter = waiter_;
        }
        if (waiter != nullptr)
            waiter->signal();
    }

    // Waits until the worker has entered a wait after the first `waits` ones and waits for a
    // time (`for_time`) or for nothing.  Five seconds at most: only a broken cache takes that.
    bool worker_waits(uint64_t waits, bool for_time) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(
            guard, 5s, [&] { return waits_ > waits && waiter_ != nullptr && due_.has_value() == for_time; });
    }
    uint64_t waits() {
        std::lock_guard<std::mutex> guard(lock_);
        return waits_;
    }
    std::optional<time_point> due() {
        std::lock_guard<std::mutex> guard(lock_);
        return due_;
    }

private:
    // False (and no wait) when `due` has come.
    bool enter(auto_reset_event *wake, std::optional<time_point> due) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (due && now_ >= *due)
                return false;
            waiter_ = wake;
            due_ = due;
            ++waits_;
        }
        changed_.notify_all();
        return true;
    }
    void leave() {
        std::lock_guard<std::mutex> guard(lock_);
        waiter_ = nullptr;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    time_point now_{};
    auto_reset_event *waiter_ = nullptr;
    std::optional<time_point> due_;
    uint64_t waits_ = 0;
};

// What the cache handed on, in order: +key for an arrival, -key for a departure.
class handed_on {
public:
    void arrival(device_key key) { add(static_cast<int64_t>(key)); }
    void departure(device_key key) { add(-static_cast<int64_t>(key)); }
    std::vector<int64_t> events() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    bool reaches(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, 5s, [&] { return events_.size() >= count; });
    }

private:
    void add(int64_t event) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            events_.push_back(event);
        }
        changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int64_t> events_;
};

class DeviceCache : public ::testing::Test {
protected:
    test_clock clock;
    handed_on seen;
    zq::device_cache cache{clock, [this](device_key key) { seen.arrival(key); },
                           [this](device_key key) { seen.departure(key); }};

    // Waits until the worker is idle (nothing due) after having looked at the latest change.
    void settle_idle(uint64_t waits_before) { ASSERT_TRUE(clock.worker_waits(waits_before, false)); }
    void settle_timed(uint64_t waits_before) { ASSERT_TRUE(clock.worker_waits(waits_before, true)); }
    ~DeviceCache() override { cache.stop(); }
};

TEST_F(DeviceCache, ArrivalIsHandedOnOnlyOnceTheSettleTimeHasPassed) {
    uint64_t waits = clock.waits();
    cache.add_arrival(7);
    settle_timed(waits);
    EXPECT_EQ(*clock.due(), clock.now() + zq::device_cache::settle_time);

    waits = clock.waits();
    clock.advance(zq::device_cache::settle_time - 1ms);
    settle_timed(waits); // looked at the clock and waits again: not yet
    EXPECT_TRUE(seen.events().empty());

    clock.advance(1ms);
    ASSERT_TRUE(seen.reaches(1));
    EXPECT_EQ(seen.events(), std::vector<int64_t>{7});
}

TEST_F(DeviceCache, ArrivalThatLeavesBeforeSettlingIsNeverHandedOn) {
    uint64_t waits = clock.waits();
    cache.add_arrival(7);
    settle_timed(waits);
    clock.advance(zq::device_cache::settle_time / 2);
    cache.departure(7);
    // Its settle time passes: the worker looks, finds nothing due and waits idle.
    waits = clock.waits();
    clock.advance(10 * zq::device_cache::settle_time);
    settle_idle(waits);
    EXPECT_TRUE(seen.events().empty());
}

TEST_F(DeviceCache, DepartureOfASettledDeviceIsHandedOnAtOnce) {
    uint64_t waits = clock.waits();
    cache.add_arrival(7);
    settle_timed(waits);
    clock.advance(zq::device_cache::settle_time);
    ASSERT_TRUE(seen.reaches(1));
    cache.departure(7); // no clock movement needed
    ASSERT_TRUE(seen.reaches(2));
    EXPECT_EQ(seen.events(), (std::vector<int64_t>{7, -7}));
}

TEST_F(DeviceCache, ReenumeratingDeviceIsHandedOnOnceFromItsLastArrival) {
    uint64_t waits = clock.waits();
    cache.add_arrival(7);
    settle_timed(waits);
    clock.advance(300ms);
    cache.departure(7);
    waits = clock.waits();
    cache.add_arrival(7); // back again: its settle time starts anew
    settle_timed(waits);
    waits = clock.waits();
    clock.advance(zq::device_cache::settle_time - 300ms);
    settle_timed(waits);
    EXPECT_TRUE(seen.events().empty()) << "announced by its first arrival's time";
    waits = clock.waits();
    clock.advance(300ms);
    settle_idle(waits); // handed on, and nothing more is due
    EXPECT_EQ(seen.events(), std::vector<int64_t>{7});
}

TEST_F(DeviceCache, ArrivalsSettleInTheOrderTheyCame) {
    uint64_t waits = clock.waits();
    cache.add_arrival(1);
    settle_timed(waits);
    clock.advance(100ms);
    cache.add_arrival(2);
    clock.advance(zq::device_cache::settle_time);
    ASSERT_TRUE(seen.reaches(2));
    EXPECT_EQ(seen.events(), (std::vector<int64_t>{1, 2}));
}

} // namespace
