// SPDX-License-Identifier: MIT
// How a reader or writer waits inside a pipe.  Included by the two files that wait.
#pragma once

#include <chrono>

#include "library/pipes/pipe.h"

namespace zq {

template <class Ready, class Limit>
void pipe::wait_for_application(Ready ready, const Limit &limit) {
    // A stream that keeps a reader or writer busy refills the queue within microseconds: a
    // short spin then saves the two system calls of sleeping and waking.  The spin lasts about
    // as long as sleeping and being woken would (a futex round trip costs a few microseconds),
    // so it never costs more than the sleep it may save.  A slow stream does not refill in
    // time: after a long wait the next one sleeps at once.
    constexpr auto spin_limit = std::chrono::microseconds(5);
    constexpr int rounds_between_clock_reads = 16;
    constexpr auto short_wait = std::chrono::microseconds(50);
    if (spin_before_sleep) {
        const auto spin_end = std::chrono::steady_clock::now() + spin_limit;
        do {
            for (int round = 0; round < rounds_between_clock_reads; ++round) {
                if (ready())
                    return;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        } while (std::chrono::steady_clock::now() < spin_end);
    }
    const wake_event::ticket armed = app_event.arm();
    if (!ready()) {
        const auto slept = std::chrono::steady_clock::now();
        app_event.wait(armed, limit.remaining());
        spin_before_sleep = std::chrono::steady_clock::now() - slept < short_wait;
    }
    app_event.disarm();
}

} // namespace zq
