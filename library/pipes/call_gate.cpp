// SPDX-License-Identifier: MIT
#include "library/pipes/call_gate.h"

// The closer destroys the pipe, gate included, as soon as it sees no call inside and none
// waiting.  So a call's last step that the closer can see is made under mutex_ whenever a
// closer or an exclusive user may be waiting for it, and the unlock is its last touch.

namespace zq {

bool call_gate::enter(ticket *entered) {
    const uint64_t before = state_.fetch_add(1, std::memory_order_acq_rel);
    if ((before & (exclusive_bit | closed_bit)) == 0) {
        *entered = generation(before);
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    state_.fetch_sub(1, std::memory_order_acq_rel);
    cv_.notify_all();
    ++held_;
    cv_.wait(lock,
             [this] { return (state_.load(std::memory_order_acquire) & exclusive_bit) == 0 || closed(); });
    --held_;
    if (closed()) {
        cv_.notify_all();
        return false;
    }
    // Under mutex_ no exclusive user can begin: the bits are clear.
    *entered = generation(state_.fetch_add(1, std::memory_order_acq_rel));
    return true;
}

void call_gate::leave() {
    uint64_t state = state_.load(std::memory_order_acquire);
    for (;;) {
        if ((state & (exclusive_bit | closed_bit)) != 0) {
            // Someone waits for the calls to leave: tell it, under the mutex.
            const std::lock_guard<std::mutex> guard(mutex_);
            state_.fetch_sub(1, std::memory_order_acq_rel);
            cv_.notify_all();
            return;
        }
        if (state_.compare_exchange_weak(state, state - 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire))
            return;
    }
}

void call_gate::take(std::unique_lock<std::mutex> &lock, uint64_t bits) {
    taken_ = true;
    // One atomic step sets the bits and moves the generation on: a call entered before it is
    // aborted, a call after it sees the bits and waits (or is refused).
    state_.fetch_add(generation_step | bits, std::memory_order_acq_rel);
    waiters_.signal();
    cv_.notify_all(); // calls held at the gate learn of a close
    const bool closing_for_good = (bits & closed_bit) != 0;
    cv_.wait(lock, [this, closing_for_good] {
        return (state_.load(std::memory_order_acquire) & count_mask) == 0 &&
               (!closing_for_good || held_ == 0);
    });
}

bool call_gate::begin_exclusive() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !taken_ || closed(); });
    if (closed())
        return false;
    take(lock, exclusive_bit);
    return true;
}

void call_gate::end_exclusive() {
    const std::lock_guard<std::mutex> guard(mutex_);
    state_.fetch_and(~exclusive_bit, std::memory_order_acq_rel);
    taken_ = false;
    cv_.notify_all();
}

void call_gate::close() {
    closing_.store(true, std::memory_order_release);
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return !taken_ || closed(); });
    if (closed())
        return;
    take(lock, closed_bit);
}

} // namespace zq
