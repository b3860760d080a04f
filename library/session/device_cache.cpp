// SPDX-License-Identifier: MIT
#include "library/session/device_cache.h"

#include <pthread.h>

#include <optional>

namespace zq {

// Holds arrivals back for settle_time on one worker thread and reports one only if no departure
// with the same key comes first. Callers queue keys under pending_lock_ and signal wake_event_;
// settle_loop takes them out and runs the callbacks with the lock released. Stopping joins the
// worker before emptying the queues, so whatever still waits is dropped unannounced.
device_cache::device_cache(settle_clock &clock, std::function<void(device_key)> on_arrival,
                           std::function<void(device_key)> on_departure)
    : clock_(clock), on_arrival_(std::move(on_arrival)), on_departure_(std::move(on_departure)) {
    worker_ = std::thread([this] { settle_loop(); });
}

device_cache::~device_cache() {
    stop();
}

void device_cache::stop() {
    stopping_.store(true, std::memory_order_release);
    wake_event_.signal();
    if (worker_.joinable())
        worker_.join();
    std::lock_guard<std::mutex> guard(pending_lock_);
    pending_.clear();
    pending_count_ = 0;
    departures_.clear();
}

void device_cache::add_arrival(device_key key) {
    {
        std::lock_guard<std::mutex> guard(pending_lock_);
        // The delay is constant and the clock is read under the lock, so while that clock never
        // runs backwards the front entry is the next one due.
        pending_.push_back({key, clock_.now() + settle_time});
        ++pending_count_;
    }
    wake_event_.signal();
}

void device_cache::departure(device_key key) {
    {
        std::lock_guard<std::mutex> guard(pending_lock_);
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->key == key) {
                // The arrival never settled: neither it nor this departure is announced.
                pending_.erase(it);
                --pending_count_;
                // No signal is needed: a worker timing this entry finds it gone when the wait
                // ends.
                return;
            }
        }
        departures_.push_back(key);
    }
    wake_event_.signal();
}

void device_cache::settle_loop() {
    pthread_setname_np(pthread_self(), "zq312-hotplug");
    while (!stopping_.load(std::memory_order_acquire)) {
        std::list<device_key> departed;
        std::optional<pending_arrival> first;
        {
            std::lock_guard<std::mutex> guard(pending_lock_);
            departed.swap(departures_);
            if (!pending_.empty())
                first = pending_.front();
        }
        if (!departed.empty()) {
            for (device_key key : departed)
                on_departure_(key);
            continue;
        }
        if (!first) {
            clock_.wait(wake_event_);
            continue; // the loop condition ends it when stopping
        }
        if (clock_.wait_until(wake_event_, first->due))
            continue; // woken early: stop, a departure, or a new arrival; look again
        bool settled = false;
        {
            std::lock_guard<std::mutex> guard(pending_lock_);
            // The lock was free during the wait, so the entry may have been withdrawn. Comparing
            // due as well as key catches a replacement: an arrival at 0 ms, withdrawn and repeated
            // at 300 ms, is due at 1100 ms, not 800.
            if (!pending_.empty() && pending_.front().key == first->key &&
                pending_.front().due == first->due) {
                pending_.pop_front();
                --pending_count_;
                settled = true;
            }
        }
        if (settled)
            on_arrival_(first->key);
    }
}

} // namespace zq
