// SPDX-License-Identifier: MIT
// Pairing buffers with idle URBs and submitting them.  The *_locked functions run with
// engine_lock held.
#include <algorithm>

#include <libusb.h>

#include "library/base/usb_status.h"
#include "library/pipes/pipe.h"
#include "library/base/log.h"
#include "library/pipes/wake_event.h"

namespace zq {

bool pipe::can_submit_locked() const {
    return running.load(std::memory_order_relaxed) && failure.load(std::memory_order_relaxed) == ZQ_SUCCESS;
}

void pipe::fail_locked(int transfer_status) {
    ZQ_STATUS none = ZQ_SUCCESS;
    if (!failure.compare_exchange_strong(none, status_of_transfer(transfer_status),
                                         std::memory_order_acq_rel))
        return; // the pipe has failed already; that failure was reported
    if (transfer_status != LIBUSB_TRANSFER_CANCELLED)
        log_message(1, "EP%X callback failure %s\r\n", ep_addr, libusb_error_name(transfer_status));
}

void pipe::cancel_in_flight() {
    // No URB is submitted again once the pipe has failed: the set in flight only shrinks, and
    // cancelling one that came back already does nothing.
    for (auto &urb : urbs)
        cancel_transfer(urb->get());
}

void pipe::submit_locked(libusb_transfer *urb, user_buffer *ub) {
    urb->user_data = ub;
    urb->buffer = ub->data;
    urb->length = is_in() ? static_cast<int>(buf_size) : ub->length;
    // Counted before it can complete: its completion counts it back.
    const uint64_t before = submitted.load(std::memory_order_relaxed);
    submitted.store(before + 1, std::memory_order_release);
    const int result = submit_transfer(urb);
    if (result == 0)
        return;
    submitted.store(before, std::memory_order_release);
    // The buffer waits in q_err: an OUT pipe keeps its data there for get_unsent, an IN pipe
    // gets it back when it is flushed.
    q_err->push(ub);
    park_locked(urb);
    ZQ_STATUS none = ZQ_SUCCESS;
    if (failure.compare_exchange_strong(none, status_of_usb_error(result), std::memory_order_acq_rel))
        log_message(1, "Failed to submit URB transfer: %s\r\n", libusb_error_name(result));
    app_event.signal(); // a waiting reader or writer reports the loss now
}

// The URB waits idle.  The application side may have handed a buffer over after this
// completion found none and before the URB was parked, and then looked for idle URBs too early
// to see this one: after a full barrier, one more look finds that buffer.  (The application side
// passes a barrier between its hand-over and its look, so one of the two sees the other.)
void pipe::park_locked(libusb_transfer *urb) {
    q_urb->push(urb);
    wake_event::full_barrier();
}

// A URB that came back goes out again at once when a buffer is ready for it, and so do idle
// URBs for every other buffer the application has handed over since.
void pipe::recycle_locked(libusb_transfer *urb) {
    user_buffer *ub = nullptr;
    if (can_submit_locked() && q_lib->pop(ub))
        submit_locked(urb, ub);
    else
        park_locked(urb);
    pump_locked();
}

void pipe::pump_locked() {
    while (can_submit_locked() && !q_urb->isEmpty()) {
        user_buffer *ub = nullptr;
        if (!q_lib->pop(ub))
            return;
        libusb_transfer *urb = nullptr;
        q_urb->pop(urb);
        submit_locked(urb, ub);
    }
}

// A reader waits for the bytes it still needs, a writer for the buffers the rest of its data
// needs; but never for more than a quarter of the pool, so the stream keeps flowing.  (A writer
// that waited for more than it needs could wait for good: a chip that takes a few buffers and
// then waits for its IN data to be read would leave a single-threaded loopback hanging.)
uint64_t pipe::batch_for(uint32_t remaining) const {
    const uint64_t quarter = std::max<uint64_t>(1, buffers.size() / 4);
    if (is_in())
        return std::min<uint64_t>(remaining, quarter * buf_size);
    return std::min<uint64_t>((static_cast<uint64_t>(remaining) + buf_size - 1) / buf_size, quarter);
}

// The application side has just pushed into q_lib.  While no URB is idle it leaves the
// submission to the completions: each submits whatever is ready, so the buffers go out in
// batches and in a stream the application never takes the engine lock.  The barrier pairs with
// the one a completion passes after it parks a URB: either this call sees the idle URB, or
// that completion (and its submissions) sees the buffer.
void pipe::submit_to_idle_urbs() {
    wake_event::full_barrier();
    if (q_urb->isEmpty())
        return;
    const std::lock_guard<engine_mutex> guard(engine_lock);
    pump_locked();
}

// Looking at the submissions takes the engine lock when URBs are idle: once per batch a stream
// of buffers pays for it once, and the idle URBs go out together.
void pipe::hand_over(user_buffer *ub) {
    q_lib->push(ub);
    if (++handed_over_ >= static_cast<uint32_t>(std::max(1, urb_count / 2)))
        finish_hand_over();
}

void pipe::finish_hand_over() {
    if (handed_over_ == 0)
        return;
    handed_over_ = 0;
    submit_to_idle_urbs();
}

} // namespace zq
