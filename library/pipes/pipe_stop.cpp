// SPDX-License-Identifier: MIT
// Stopping a pipe's transfers: the drain of an OUT pipe, the cancellation of what is in
// flight, and the wait for libusb to give every transfer back.
#include <chrono>

#include <libusb.h>

#include "library/pipes/pipe.h"
#include "library/base/log.h"

namespace zq {
namespace {

// How long a stop waits for the transfers it cancelled, and how long an OUT pipe's drain goes
// on without a transfer completing.
constexpr int64_t cancel_wait_ms = 1000;
constexpr int64_t drain_stall_ms = 1000;

} // namespace

void pipe::stop() {
    // The closer owns a closed pipe alone and stops it without taking it.
    const bool exclusive = begin_exclusive();
    stop_transfers(true);
    if (exclusive)
        end_exclusive();
}

void pipe::stop_transfers(bool drain_first) {
    if (!q_urb)
        return;
    if (drain_first && !is_in() && running.load(std::memory_order_acquire))
        drain();
    halt();
}

// Waits until in_flight() is zero or `limit_ms` passed without a transfer coming back; true
// when nothing is in flight.
bool pipe::wait_for_transfers(int64_t limit_ms) {
    auto last_progress = std::chrono::steady_clock::now();
    int64_t seen = in_flight();
    while (seen != 0) {
        const auto quiet = std::chrono::steady_clock::now() - last_progress;
        if (quiet >= std::chrono::milliseconds(limit_ms))
            return false;
        const wake_event::ticket armed = transfer_event.arm();
        if (in_flight() == seen)
            transfer_event.wait(armed, std::chrono::milliseconds(limit_ms) - quiet);
        transfer_event.disarm();
        const int64_t now = in_flight();
        if (now != seen) {
            seen = now;
            last_progress = std::chrono::steady_clock::now();
        }
    }
    return true;
}

// An OUT pipe sends what it holds before it stops, as long as the chip takes it: it gives up
// after a second in which no transfer completed, or when the pipe fails.
void pipe::drain() {
    auto last_progress = std::chrono::steady_clock::now();
    uint64_t seen = completions.load(std::memory_order_acquire);
    for (;;) {
        {
            const std::lock_guard<engine_mutex> guard(engine_lock);
            if (failure.load(std::memory_order_relaxed) != ZQ_SUCCESS ||
                (in_flight() == 0 && q_lib->isEmpty()))
                return;
            pump_locked(); // every idle URB carries data while there is some
        }
        const auto quiet = std::chrono::steady_clock::now() - last_progress;
        if (quiet >= std::chrono::milliseconds(drain_stall_ms))
            return;
        const wake_event::ticket armed = transfer_event.arm();
        if (completions.load(std::memory_order_acquire) == seen)
            transfer_event.wait(armed, std::chrono::milliseconds(drain_stall_ms) - quiet);
        transfer_event.disarm();
        if (const uint64_t now = completions.load(std::memory_order_acquire); now != seen) {
            seen = now;
            last_progress = std::chrono::steady_clock::now();
        }
    }
}

// No more submissions; what is in flight is cancelled and waited for.
void pipe::halt() {
    {
        const std::lock_guard<engine_mutex> guard(engine_lock);
        running.store(false, std::memory_order_release);
        if (in_flight() == 0)
            return;
    }
    // Idle URBs are not in flight: libusb leaves them alone.  None is submitted again now.
    for (auto &urb : urbs)
        cancel_transfer(urb->get());
    if (!wait_for_transfers(cancel_wait_ms))
        log_message(2, "TODO:EP%X has pending urbs\r\n", ep_addr);
}

void pipe::dump_status() {
    if (ep_addr == 0 || !q_urb)
        return;
    log_message(3, "EP%X status:%d q_lib:%zu q_app:%zu q_urb:%zu q_err:%zu\r\n", ep_addr,
                static_cast<int>(failure.load(std::memory_order_acquire)), q_lib->sizeEstimate(),
                q_app->sizeEstimate(), q_urb->sizeEstimate(), q_err->sizeEstimate());
}

} // namespace zq
