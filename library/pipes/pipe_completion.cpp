// SPDX-License-Identifier: MIT
// Transfer completions, run on the thread that handles libusb's events.  Each hands its
// buffer over and sends its URB out again with the next buffer, if there is one.  A
// completion touches the pipe only inside engine_lock, which in a stream only the completions
// take.  It writes nothing the application side reads per transfer but the queue it pushes to
// and its own counters; it wakes the reader or writer, or a stop, only when one is armed and
// its wait is over.
#include <cstring>

#include <libusb.h>

#include "library/pipes/pipe.h"

namespace zq {

void pipe::on_complete(libusb_transfer *transfer) {
    auto *ub = static_cast<user_buffer *>(transfer->user_data);
    if (ub->pp->is_in())
        ub->pp->complete_in(transfer, ub);
    else
        ub->pp->complete_out(transfer, ub);
}

void pipe::complete_in(libusb_transfer *transfer, user_buffer *ub) {
    const int outcome = transfer->status;
    {
        const std::lock_guard<engine_mutex> guard(engine_lock);
        // What arrived is delivered, also from a transfer that failed or was cancelled, and from
        // one that completed after a resubmission was refused (the device left: libusb still
        // hands back what had arrived); but not after a failed transfer, since that data would
        // follow a gap the reader is told of only after it.  A buffer without data goes to the
        // reader as well, which recycles it.
        int32_t arrived = transfer->actual_length > 0 ? transfer->actual_length : 0;
        if (data_gap)
            arrived = 0;
        ub->length = arrived;
        // Once pushed the buffer is the reader's: nothing below looks at it again.
        const bool short_transfer = arrived != static_cast<int32_t>(buf_size);
        if (arrived > 0)
            bytes.add_usb(arrived);
        q_app->push(ub);
        completions.store(completions.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        // A cancellation the pipe asked for (it stopped first) is no failure.
        const bool own_cancel =
            outcome == LIBUSB_TRANSFER_CANCELLED && !running.load(std::memory_order_relaxed);
        if (outcome != LIBUSB_TRANSFER_COMPLETED && !own_cancel) {
            fail_locked(outcome);
            if (outcome != LIBUSB_TRANSFER_CANCELLED)
                data_gap = true;
        }
        recycle_locked(transfer);
        // Still under the lock: once a stopping pipe has seen in_flight() reach zero and taken
        // the lock once, no completion touches it any more.  A failed pipe's reader waits for
        // every transfer to come back.
        wake_event::full_barrier();
        app_event.wake_if_armed([&] {
            return short_transfer || outcome != LIBUSB_TRANSFER_COMPLETED ||
                   failure.load(std::memory_order_relaxed) != ZQ_SUCCESS ||
                   static_cast<uint64_t>(bytes.received_unread()) >=
                       app_wants.load(std::memory_order_relaxed);
        });
        transfer_event.wake_if_armed([] { return true; });
    }
}

void pipe::complete_out(libusb_transfer *transfer, user_buffer *ub) {
    const int outcome = transfer->status;
    int32_t sent = transfer->actual_length;
    if (sent < 0)
        sent = 0;
    if (sent > ub->length)
        sent = ub->length;
    const bool whole = outcome == LIBUSB_TRANSFER_COMPLETED && sent == ub->length;
    if (!whole && sent > 0) // keep what did not go out, first byte first
        std::memmove(ub->data, ub->data + sent, static_cast<size_t>(ub->length - sent));
    ub->length -= sent;
    {
        const std::lock_guard<engine_mutex> guard(engine_lock);
        bytes.add_usb(sent);
        completions.store(completions.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        if (whole) {
            q_app->push(ub); // free for the next write
        } else {
            q_err->push(ub); // unsent: get_unsent hands it back, a flush sends it again
            const bool own_cancel =
                outcome == LIBUSB_TRANSFER_CANCELLED && !running.load(std::memory_order_relaxed);
            if (!own_cancel)
                fail_locked(outcome == LIBUSB_TRANSFER_COMPLETED ? LIBUSB_TRANSFER_ERROR : outcome);
        }
        recycle_locked(transfer);
        // Still under the lock: once a stopping pipe has seen in_flight() reach zero and taken
        // the lock once, no completion touches it any more.
        wake_event::full_barrier();
        app_event.wake_if_armed(
            [&] { return !whole || q_app->sizeEstimate() >= app_wants.load(std::memory_order_relaxed); });
        transfer_event.wake_if_armed([] { return true; });
    }
}

} // namespace zq
