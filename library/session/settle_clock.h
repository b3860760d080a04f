// SPDX-License-Identifier: MIT
// The clock the device cache settles hotplug arrivals by, and how its worker waits for it.  The
// session uses the steady clock; a test of the cache hands it a clock the test moves itself, so
// a settle time passes without anyone waiting for it.
#pragma once

#include <chrono>

#include "library/session/auto_reset_event.h"

namespace zq {

class settle_clock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~settle_clock() = default;
    virtual time_point now() = 0;
    // Waits until `wake` is signalled (true) or the clock reaches `due` (false).
    virtual bool wait_until(auto_reset_event &wake, time_point due) = 0;
    // Waits until `wake` is signalled; nothing is due.
    virtual void wait(auto_reset_event &wake) = 0;
};

class steady_settle_clock final : public settle_clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    bool wait_until(auto_reset_event &wake, time_point due) override {
        const auto left = due - now();
        using std::chrono::milliseconds;
        return wake.wait_for(left.count() > 0 ? std::chrono::ceil<milliseconds>(left) : milliseconds(0));
    }
    void wait(auto_reset_event &wake) override { wake.wait(); }
};

} // namespace zq
