// SPDX-License-Identifier: MIT
// Who may use a pipe at a time.  Reads and writes pass the gate as "calls"; many may be inside
// at once (the transfer lock, or the application, orders them further).  Flushing, fetching
// unsent data and stopping take the pipe "exclusively": they end every call inside (those
// calls see themselves aborted and return ZQ_ABORTED), wait until the last has left, and hold
// new calls at the gate until they are done.  Closing does the same for good: calls and
// exclusive users that come later are refused.
//
// Passing the gate costs one atomic add on the way in and one on the way out.  The word also
// carries a generation that every exclusive user advances; a call remembers the generation it
// entered under, and has been aborted once the generation moves on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "library/pipes/wake_event.h"

namespace zq {

class call_gate {
public:
    using ticket = uint32_t;

    // `waiters` is the event that calls inside the pipe sleep on; aborting them signals it.
    explicit call_gate(wake_event &waiters) : waiters_(waiters) {}

    // A call enters; false when the pipe is closed.  Waits while an exclusive user holds it.
    bool enter(ticket *entered);
    void leave();
    bool aborted(ticket entered) const {
        return generation(state_.load(std::memory_order_acquire)) != entered;
    }

    // An exclusive user enters: aborts the calls inside and waits for them to leave; false when
    // the pipe is closed (then nothing was taken).
    bool begin_exclusive();
    void end_exclusive();
    // A close has begun: an exclusive user should wind down instead of restarting the pipe.
    bool closing() const { return closing_.load(std::memory_order_acquire); }

    // Aborts every call, waits for calls and an exclusive user to leave, refuses all later ones.
    // After it returns the caller owns the pipe alone.
    void close();
    bool closed() const { return (state_.load(std::memory_order_acquire) & closed_bit) != 0; }

private:
    static constexpr uint64_t count_mask = 0xFFFFFFFFu;
    static constexpr uint64_t exclusive_bit = uint64_t{1} << 32;
    static constexpr uint64_t closed_bit = uint64_t{1} << 33;
    static constexpr int generation_shift = 40;
    static constexpr uint64_t generation_step = uint64_t{1} << generation_shift;
    static ticket generation(uint64_t state) { return static_cast<ticket>(state >> generation_shift); }

    // Takes the pipe for an exclusive user or the closer (mutex_ held); `bits` are set too.
    void take(std::unique_lock<std::mutex> &lock, uint64_t bits);

    std::atomic<uint64_t> state_{0};
    std::atomic<bool> closing_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool taken_ = false; // guarded by mutex_: an exclusive user or the closer holds the pipe
    int held_ = 0;       // guarded by mutex_: calls waiting at the gate
    wake_event &waiters_;
};

} // namespace zq
