// SPDX-License-Identifier: MIT
#include "library/device/completion_wait.h"

#include <libusb.h>

#include <chrono>
#include <thread>

namespace zq {
namespace {

// Handles one round of events here when no other thread is handling them now.
void handle_events_if_nobody_does(libusb_context *context) {
    if (context == nullptr || libusb_try_lock_events(context) != 0)
        return; // the event thread (or another waiter) is at it
    if (libusb_event_handling_ok(context) != 0) {
        timeval tv{0, 10000};
        libusb_handle_events_locked(context, &tv);
    }
    libusb_unlock_events(context);
}

} // namespace

void wait_for_completion(libusb_context *context, const std::function<bool()> &done,
                         const std::function<void()> &nudge) {
    using clock = std::chrono::steady_clock;
    auto next_nudge = clock::now();
    auto next_takeover = clock::now() + std::chrono::milliseconds(20);
    while (!done()) {
        const auto now = clock::now();
        if (now >= next_nudge) {
            nudge();
            next_nudge = now + std::chrono::milliseconds(50);
        }
        if (now >= next_takeover) {
            handle_events_if_nobody_does(context);
            next_takeover = clock::now() + std::chrono::milliseconds(20);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

} // namespace zq
