// Transfer completions, run by libusb on the session's event thread.
#include <cstring>

#include <libusb.h>

#include "library/pipes/pipe.h"
#include "library/session/log.h"

namespace zq {

void pipe::on_in_complete(libusb_transfer *transfer) {
    auto *ub = static_cast<user_buffer *>(transfer->user_data);
    ub->pp->complete_in(transfer, ub);
}

void pipe::on_out_complete(libusb_transfer *transfer) {
    auto *ub = static_cast<user_buffer *>(transfer->user_data);
    ub->pp->complete_out(transfer, ub);
}

// Last touch of the pipe by a completion: the destructor waits for this count.
void pipe::transfer_returned() { in_flight.fetch_sub(1, std::memory_order_acq_rel); }

void pipe::note_own_cancellation() {
    std::lock_guard<std::mutex> guard(cancel_lock);
    // Only a stopped pipe reports its own cancellation; flush clears it again.
    uint8_t expected = 0;
    if (stopped.load(std::memory_order_acquire) &&
        status.compare_exchange_strong(expected, LIBUSB_TRANSFER_CANCELLED, std::memory_order_acq_rel))
        status_from_own_cancel = true;
}

void pipe::complete_in(libusb_transfer *transfer, user_buffer *ub) {
    const bool own_cancel = transfer->status == LIBUSB_TRANSFER_CANCELLED && ub->cancel_requested;
    // A cancelled transfer may already hold data; that data is delivered, not dropped.
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED || (own_cancel && transfer->actual_length > 0)) {
        ub->length = transfer->actual_length;
        queued_bytes.fetch_add(transfer->actual_length, std::memory_order_acq_rel);
        q_app.push(ub);
        app_event.signal();
    } else {
        q_lib.push(ub);
        lib_event.signal();
    }
    if (own_cancel) {
        note_own_cancellation();
    } else if (transfer->status != LIBUSB_TRANSFER_COMPLETED) {
        status.store(static_cast<uint8_t>(transfer->status), std::memory_order_release);
        if (transfer->status != LIBUSB_TRANSFER_CANCELLED)
            log_message(1, "EP%X callback failure %s\r\n", transfer->endpoint,
                        libusb_error_name(static_cast<int>(transfer->status)));
        app_event.signal(); // a waiting reader reports the failure now
    }
    q_urb.push(transfer);
    urb_event.signal();
    transfer_returned();
}

void pipe::complete_out(libusb_transfer *transfer, user_buffer *ub) {
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED) {
        queued_bytes.fetch_sub(transfer->actual_length, std::memory_order_acq_rel);
        q_app.push(ub);
        app_event.signal();
    } else {
        // Whatever was not sent stays in q_err, first byte first, for get_unsent.
        const int32_t sent = transfer->actual_length;
        if (sent > 0 && sent <= ub->length) {
            std::memmove(ub->data.get(), ub->data.get() + sent, static_cast<size_t>(ub->length - sent));
            ub->length -= sent;
            queued_bytes.fetch_sub(sent, std::memory_order_acq_rel);
        }
        q_err.push(ub);
        if (transfer->status == LIBUSB_TRANSFER_CANCELLED && ub->cancel_requested) {
            note_own_cancellation();
        } else {
            status.store(static_cast<uint8_t>(transfer->status), std::memory_order_release);
            if (transfer->status != LIBUSB_TRANSFER_CANCELLED)
                log_message(1, "EP%X callback failure %s\r\n", transfer->endpoint,
                            libusb_error_name(static_cast<int>(transfer->status)));
            app_event.signal(); // a waiting writer reports the failure now
        }
    }
    q_urb.push(transfer);
    urb_event.signal();
    transfer_returned();
}

} // namespace zq
