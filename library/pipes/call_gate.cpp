#include "library/pipes/call_gate.h"

namespace zq {

bool call_gate::enter(ticket *entered) {
    for (;;) {
        const uint64_t before = state_.fetch_add(1, std::memory_order_acq_rel);
        if ((before & (exclusive_bit | closed_bit)) == 0) {
            *entered = generation(before);
            return true;
        }
        leave();
        if ((before & closed_bit) != 0)
            return false;
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return (state_.load(std::memory_order_acquire) & exclusive_bit) == 0; });
    }
}

void call_gate::leave() {
    const uint64_t before = state_.fetch_sub(1, std::memory_order_acq_rel);
    // The last call out tells a waiting exclusive user or closer.
    if ((before & (exclusive_bit | closed_bit)) != 0 && (before & count_mask) == 1) {
        { const std::lock_guard<std::mutex> guard(mutex_); }
        cv_.notify_all();
    }
}

void call_gate::take(std::unique_lock<std::mutex> &lock, uint64_t bits) {
    taken_ = true;
    // One atomic step sets the bits and moves the generation on: a call entered before it is
    // aborted, a call after it sees the bits and waits (or is refused).
    state_.fetch_add(generation_step | bits, std::memory_order_acq_rel);
    waiters_.signal();
    cv_.wait(lock, [this] { return (state_.load(std::memory_order_acquire) & count_mask) == 0; });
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
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        state_.fetch_and(~exclusive_bit, std::memory_order_acq_rel);
        taken_ = false;
    }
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
