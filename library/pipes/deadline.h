// SPDX-License-Identifier: MIT
// A caller's deadline on the monotonic clock.  Time-outs of 2^31 ms and more are capped to
// 2^31 - 1 ms (about 24.8 days): the time left is handed to waits as a signed 32-bit count.
// The clock starts when the call first asks how much time is left, that is when it first has
// to wait: a call whose data is already there reads no clock at all.
#pragma once

#include <chrono>
#include <cstdint>

namespace zq {

class deadline {
public:
    static constexpr uint32_t longest_ms = 0x7FFFFFFFu;

    explicit deadline(uint32_t timeout_ms) : timeout_(timeout_ms > longest_ms ? longest_ms : timeout_ms) {}

    // Whole milliseconds left, never negative.
    std::chrono::milliseconds left() const {
        const auto rest =
            std::chrono::duration_cast<std::chrono::milliseconds>(end() - std::chrono::steady_clock::now());
        return rest.count() < 0 ? std::chrono::milliseconds(0) : rest;
    }
    // The time left, exactly, for waits that should end on the deadline itself.
    std::chrono::steady_clock::duration remaining() const {
        const auto rest = end() - std::chrono::steady_clock::now();
        return rest.count() < 0 ? std::chrono::steady_clock::duration::zero() : rest;
    }
    bool passed() const { return std::chrono::steady_clock::now() >= end(); }

private:
    std::chrono::steady_clock::time_point end() const {
        if (!started_) {
            end_ = std::chrono::steady_clock::now() + timeout_;
            started_ = true;
        }
        return end_;
    }

    std::chrono::milliseconds timeout_;
    mutable std::chrono::steady_clock::time_point end_{};
    mutable bool started_ = false;
};

} // namespace zq
