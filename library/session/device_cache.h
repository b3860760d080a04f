// SPDX-License-Identifier: MIT
// Settles hotplug arrivals: an arrival is handed on only after it has stayed for 800 ms (by the
// cache's settle clock), so a device that re-enumerates is announced once and a device pulled
// out at once not at all.
//
// Both arrivals and departures are handed on from the cache's own worker thread, never from
// libusb's event thread: handing them on takes the session's list lock, and a caller holding
// that lock may be waiting in a synchronous transfer for the event thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "library/session/auto_reset_event.h"
#include "library/session/settle_clock.h"
#include "library/base/device_key.h"

namespace zq {

class device_cache {
public:
    static constexpr std::chrono::nanoseconds settle_time{800'000'000};

    // `clock` must outlive the cache.
    device_cache(settle_clock &clock, std::function<void(device_key)> on_arrival,
                 std::function<void(device_key)> on_departure);
    ~device_cache();
    device_cache(const device_cache &) = delete;
    device_cache &operator=(const device_cache &) = delete;

    void add_arrival(device_key key);
    void departure(device_key key);
    void stop();

private:
    struct pending_arrival {
        device_key key;
        settle_clock::time_point due;
    };
    void settle_loop();

    settle_clock &clock_;
    std::function<void(device_key)> on_arrival_;
    std::function<void(device_key)> on_departure_;
    std::list<pending_arrival> pending_;
    std::list<device_key> departures_;
    uint32_t pending_count_ = 0;
    auto_reset_event wake_event_;
    std::mutex pending_lock_;
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};

} // namespace zq
