// SPDX-License-Identifier: MIT
// Who uses a pipe: application reads and writes, and the exclusive users (flush, unsent data,
// stop, close) that end them and keep them out meanwhile.
//
// An exclusive user raises `exclusive_` first; a call inside looks at it whenever it would
// wait, is woken for it, and then returns ZQ_ABORTED; a call that finds it raised at the door
// waits until it is lowered (or is refused, once the pipe is closed).  Then the exclusive user
// waits until no call is inside:
//   - a pipe with a transfer lock: it takes the lock once.  A call holds the lock while it is
//     inside, and a call that takes the lock after that sees the flag (the lock orders the two).
//   - an unlocked pipe: its one reader or writer marks itself inside and then looks at the
//     flag, the exclusive user raises the flag and then looks at the mark, both sequentially
//     consistent, so at least one of the two sees the other.
#include <chrono>
#include <thread>

#include "library/pipes/pipe.h"

namespace zq {

pipe::application_call::application_call(pipe &p) : p_(p) {
    entered_ = p_.enter_call();
}

pipe::application_call::~application_call() {
    if (entered_)
        p_.leave_call();
}

bool pipe::enter_call() {
    for (;;) {
        if (lock_transfers)
            transfer_lock.lock();
        else
            app_inside_.store(true, std::memory_order_seq_cst);
        if (!exclusive_.load(std::memory_order_seq_cst))
            return true;
        leave_call();
        // Held at the door until the exclusive user is done; refused once the pipe is closed.
        const wake_event::ticket armed = exclusive_over_.arm();
        if (exclusive_.load(std::memory_order_acquire) && !closed_.load(std::memory_order_acquire))
            exclusive_over_.wait(armed, std::chrono::seconds(1));
        exclusive_over_.disarm();
        if (closed_.load(std::memory_order_acquire))
            return false;
    }
}

void pipe::leave_call() {
    if (lock_transfers)
        transfer_lock.unlock();
    else
        app_inside_.store(false, std::memory_order_release);
}

void pipe::wait_until_no_call_inside() {
    if (lock_transfers) {
        // Not held: a call that takes the lock after this sees the flag and steps back.
        transfer_lock.lock();
        transfer_lock.unlock();
        return;
    }
    // The call inside was woken and returns soon: yield first, then sleep in small steps.
    for (int round = 0; app_inside_.load(std::memory_order_seq_cst); ++round) {
        if (round < 100)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

bool pipe::begin_exclusive() {
    exclusive_lock_.lock();
    if (closed_.load(std::memory_order_acquire)) {
        exclusive_lock_.unlock();
        return false;
    }
    exclusive_.store(true, std::memory_order_seq_cst);
    app_event.signal(); // a call waiting inside looks again and ends
    wait_until_no_call_inside();
    return true;
}

void pipe::end_exclusive() {
    exclusive_.store(false, std::memory_order_seq_cst);
    exclusive_over_.signal();
    exclusive_lock_.unlock();
}

void pipe::end_application_calls() {
    closing_.store(true, std::memory_order_release);
    // A flush under way sees closing_ and ends first.
    const std::lock_guard<std::mutex> guard(exclusive_lock_);
    if (closed_.load(std::memory_order_acquire))
        return;
    closed_.store(true, std::memory_order_release);
    exclusive_.store(true, std::memory_order_seq_cst);
    app_event.signal();
    exclusive_over_.signal(); // calls held at the door are refused
    wait_until_no_call_inside();
}

} // namespace zq
