// SPDX-License-Identifier: MIT
// Who uses a pipe: application reads and writes, and the exclusive users (flush, unsent data,
// stop, close) that end them and keep them out meanwhile.
//
// A call marks itself inside and then looks whether an exclusive user holds the pipe; an
// exclusive user raises its flag and then looks whether a call is inside.  Both steps are
// sequentially consistent, so at least one of the two sees the other: a call never runs while
// an exclusive user believes the pipe is its own.  A call inside looks at the flag whenever it
// would wait, and the exclusive user wakes it; it then returns ZQ_ABORTED.
#include <chrono>
#include <thread>

#include "library/pipes/pipe.h"

namespace zq {

pipe::application_call::application_call(pipe &p) : p_(p) {
    if (p_.lock_transfers) {
        p_.transfer_lock.lock();
        locked_ = true;
    }
    entered_ = p_.enter_call();
}

pipe::application_call::~application_call() {
    if (entered_)
        p_.leave_call();
    if (locked_)
        p_.transfer_lock.unlock();
}

bool pipe::enter_call() {
    for (;;) {
        app_inside_.store(true, std::memory_order_seq_cst);
        if (!exclusive_.load(std::memory_order_seq_cst))
            return true;
        // Held at the door until the exclusive user is done; refused once the pipe is closed.
        app_inside_.store(false, std::memory_order_release);
        const wake_event::ticket armed = exclusive_over_.arm();
        if (exclusive_.load(std::memory_order_acquire) && !closed_.load(std::memory_order_acquire))
            exclusive_over_.wait(armed, std::chrono::seconds(1));
        exclusive_over_.disarm();
        if (closed_.load(std::memory_order_acquire))
            return false;
    }
}

void pipe::wait_until_no_call_inside() const {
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
