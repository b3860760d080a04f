// Wakes threads that wait for something another thread publishes, and costs the publishing
// thread one atomic add when nobody waits: no lock, no system call.
//
// A waiter arms the event, checks its condition, and only then sleeps:
//     const auto ticket = event.arm();
//     if (!condition()) event.wait(ticket, limit);
//     event.disarm(ticket);     (also after the wait)
// and the publisher makes the condition true before it signals.  Both sides change one atomic
// word (a count of signals and a count of armed waiters), so a signal that comes between the
// check and the sleep is seen by the sleep, and a signal that comes before the arm is seen by
// the check.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zq {

class wake_event {
public:
    using ticket = uint64_t;

    // Makes the condition's change visible to waiters; wakes them only if one is armed.
    void signal() {
        signal_if([] { return true; });
    }
    // The same, but an armed waiter is only woken when `due()` says its wait is over (a
    // waiter that wants more than one change sets what it wants before it arms).
    template <class Due> void signal_if(Due due) {
        if ((state_.fetch_add(signal_step, std::memory_order_acq_rel) & waiter_mask) != 0 && due()) {
            { const std::lock_guard<std::mutex> guard(mutex_); }
            cv_.notify_all();
        }
    }

    ticket arm() { return state_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    void disarm() { state_.fetch_sub(1, std::memory_order_acq_rel); }

    // Sleeps until a signal after arm() or until `limit` passes; true when signalled.  A
    // signal whose due() said no can end the sleep too, when it meets another wake-up: the
    // waiter then looks again and arms again.
    template <class Rep, class Period> bool wait(ticket armed, std::chrono::duration<Rep, Period> limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&] { return signals(state_.load(std::memory_order_acquire)) != signals(armed); });
    }

private:
    static constexpr uint64_t signal_step = uint64_t{1} << 32;
    static constexpr uint64_t waiter_mask = signal_step - 1;
    static uint64_t signals(uint64_t state) { return state >> 32; }

    std::atomic<uint64_t> state_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
};

} // namespace zq
