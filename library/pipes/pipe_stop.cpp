// Stopping, flushing and inspecting a pipe, and fetching an OUT pipe's unsent data.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <libusb.h>

#include "library/pipes/pipe.h"
#include "library/session/log.h"

namespace zq {

// Cancels every submitted URB and waits (about a second at most) for libusb to return them.
void pipe::cancel_and_wait() {
    if (!q_urb.q || in_flight.load(std::memory_order_acquire) == 0)
        return;
    for (auto &urb : urbs) {
        if (auto *ub = static_cast<user_buffer *>(urb->get()->user_data))
            ub->cancel_requested.store(true, std::memory_order_release);
        libusb_cancel_transfer(urb->get());
    }
    for (int pass = 1; in_flight.load(std::memory_order_acquire) > 0; ++pass) {
        if (pass == 1001) {
            log_message(2, "TODO:EP%X has pending urbs\r\n", ep_addr);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void pipe::stop() {
    if (stopped.exchange(true, std::memory_order_acq_rel))
        return;
    // Wakes a worker waiting for a buffer or a URB instead of letting it poll.
    lib_event.signal();
    urb_event.signal();
    if (worker.joinable())
        worker.join();
    cancel_and_wait();
}

// Moves every buffer of `from` into `to`; their bytes leave `queued_bytes` when counted.
void pipe::discard_all_to(buffer_channel &from, buffer_channel &to, bool count_discarded) {
    user_buffer *ub = nullptr;
    while (from.q->pop(ub)) {
        if (count_discarded)
            queued_bytes.fetch_sub(ub->length, std::memory_order_acq_rel);
        to.push(ub);
    }
}

void pipe::flush() {
    // The reader is the consumer of an IN pipe's q_app; keep it out while it is emptied.
    std::unique_lock<std::mutex> reader_out(transfer_lock, std::defer_lock);
    if (is_in() && lock_transfers)
        reader_out.lock();
    if (!stopped.load(std::memory_order_acquire))
        stop();
    if (ep_addr == 0 || !q_urb.q)
        return;
    if (is_in()) {
        discard_all_to(q_app, q_lib, true);
    } else {
        discard_all_to(q_err, q_app, true);
        discard_all_to(q_lib, q_app, true);
    }
    {
        // The cancellation this pipe caused by stopping is not a failure; real ones stay.
        std::lock_guard<std::mutex> guard(cancel_lock);
        stopped.store(false, std::memory_order_release);
        if (status_from_own_cancel && status.load(std::memory_order_acquire) == LIBUSB_TRANSFER_CANCELLED)
            status.store(0, std::memory_order_release);
        status_from_own_cancel = false;
    }
    start_worker();
    if (is_in())
        lib_event.signal();
}

bool pipe::get_unsent(void *destination, uint32_t *length) {
    if (ep_addr == 0 || is_in() || !q_urb.q || length == nullptr)
        return false;
    if (!stopped.load(std::memory_order_acquire))
        stop();
    std::lock_guard<std::mutex> guard(transfer_lock);
    if (destination == nullptr) {
        *length = static_cast<uint32_t>(queued_bytes.load(std::memory_order_acquire));
        return true;
    }
    // Failed transfers and refused submissions reach q_err in the order they end, not in the
    // order they were written; every one of them was written before anything still in q_lib.
    std::vector<user_buffer *> unsent;
    user_buffer *ub = nullptr;
    while (q_err.q->pop(ub))
        unsent.push_back(ub);
    std::sort(unsent.begin(), unsent.end(),
              [](const user_buffer *a, const user_buffer *b) { return a->sequence < b->sequence; });
    while (q_lib.q->pop(ub))
        unsent.push_back(ub);
    auto *out = static_cast<uint8_t *>(destination);
    uint32_t copied = 0;
    for (user_buffer *b : unsent) {
        if (copied < *length) {
            const uint32_t n = std::min(static_cast<uint32_t>(b->length), *length - copied);
            std::memcpy(out + copied, b->data.get(), n);
            copied += n;
        }
        queued_bytes.fetch_sub(b->length, std::memory_order_acq_rel);
        q_app.push(b);
    }
    *length = copied;
    return true;
}

void pipe::dump_status() {
    if (ep_addr == 0 || !q_urb.q)
        return;
    log_message(3, "EP%X status:%d q_lib:%zu q_app:%zu q_urb:%zu q_err:%zu\r\n", ep_addr,
                static_cast<int>(status.load(std::memory_order_acquire)), q_lib.q->sizeEstimate(),
                q_app.q->sizeEstimate(), q_urb.q->sizeEstimate(), q_err.q->sizeEstimate());
}

} // namespace zq
