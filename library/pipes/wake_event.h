// SPDX-License-Identifier: MIT
// Wakes threads that wait for something another thread publishes.  When nobody waits, the
// publishing thread writes nothing the waiter reads: it orders its own memory (a full barrier,
// which touches no shared line) and reads the waiter count.  No lock, no system call.
//
// A waiter arms the event, checks its condition, and only then sleeps:
//     const auto ticket = event.arm();
//     if (!condition()) event.wait(ticket, limit);
//     event.disarm();     (also after the wait)
// and the publisher makes the condition true before it signals.  The waiter counts itself in
// (a read-modify-write, itself a full barrier) before it checks the condition; the publisher
// makes the condition true, passes a full barrier and only then looks for waiters.  So either
// the publisher sees the waiter armed and wakes it, or the waiter's check sees the condition.
// A wake-up advances the signal count after the waiter took its ticket; the sleep is a futex
// on that count, so it does not begin once the count has moved on from the ticket.
//
// A thread that publishes several things at once passes the barrier once (full_barrier) and
// then calls wake_if_armed on each event.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

namespace zq {

class wake_event {
public:
    using ticket = uint32_t;

    // Makes the condition's change visible to waiters; wakes them only if one is armed.
    void signal() {
        full_barrier();
        wake_if_armed([] { return true; });
    }
    // The same, but armed waiters are only woken when `due()` says their wait is over (a
    // waiter that wants more than one change sets what it wants before it arms).
    template <class Due>
    void signal_if(Due due) {
        full_barrier();
        wake_if_armed(due);
    }
    // The second half of a signal, for a caller that passed full_barrier() after it made the
    // condition true.
    template <class Due>
    void wake_if_armed(Due due) {
        if (waiters_.load(std::memory_order_relaxed) != 0 && due()) {
            signals_.fetch_add(1, std::memory_order_seq_cst);
            futex(FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
        }
    }

    // Orders the calling thread's earlier stores before its later loads, as seen by every
    // other thread.  The locked instruction works on the thread's own stack line.
    static void full_barrier() {
#if defined(__x86_64__)
        asm volatile("lock orl $0, (%%rsp)" ::: "memory", "cc");
#else
        std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
    }

    ticket arm() {
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        return signals_.load(std::memory_order_seq_cst);
    }
    void disarm() {
        waiters_.fetch_sub(1, std::memory_order_seq_cst);
    }

    // Sleeps until a signal after arm() or until `limit` passes; true when signalled.  A
    // signal whose due() said no can end the sleep too, when it meets another wake-up: the
    // waiter then looks again and arms again.
    template <class Rep, class Period>
    bool wait(ticket armed, std::chrono::duration<Rep, Period> limit) {
        using clock = std::chrono::steady_clock;
        const auto end = clock::now() + std::chrono::duration_cast<clock::duration>(limit);
        while (signals_.load(std::memory_order_acquire) == armed) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - clock::now());
            if (left.count() <= 0)
                return false;
            timespec relative{};
            relative.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            relative.tv_nsec = static_cast<long>(left.count() % 1000000000);
            futex(FUTEX_WAIT_PRIVATE, static_cast<int>(armed), &relative); // any return: look again
        }
        return true;
    }

private:
    long futex(int op, int value, const timespec *timeout) {
        return syscall(SYS_futex, reinterpret_cast<uint32_t *>(&signals_), op, value, timeout, nullptr, 0);
    }

    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                      std::atomic<uint32_t>::is_always_lock_free,
                  "the futex word is the atomic itself");
    std::atomic<uint32_t> signals_{0};
    std::atomic<uint32_t> waiters_{0};
};

} // namespace zq
