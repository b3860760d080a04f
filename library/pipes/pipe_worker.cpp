// The pipe's worker thread: pairs a buffer with an idle URB and submits it.
#include <chrono>

#include <libusb.h>

#include "library/pipes/deadline.h"
#include "library/pipes/pipe.h"
#include "library/session/log.h"

namespace zq {
namespace {

constexpr std::chrono::milliseconds poll_period(200);

struct running_flag {
    std::atomic<bool> &flag;
    ~running_flag() { flag.store(false, std::memory_order_release); }
};

} // namespace

// False when the pipe was stopped while waiting.  With no buffer to handle a stopped pipe has
// nothing left to do, so stop's wake-up ends the wait at once.
bool pipe::wait_for_buffer() {
    while (q_lib.q->isEmpty()) {
        if (stopped.load(std::memory_order_acquire))
            return false;
        lib_event.wait_for(poll_period);
    }
    return true;
}

// An IN pipe stops at once; an OUT pipe holding data still gives a returning URB a poll period.
bool pipe::wait_for_urb() {
    while (q_urb.q->isEmpty()) {
        if (is_in() && stopped.load(std::memory_order_acquire))
            return false;
        if (!urb_event.wait_for(poll_period) && stopped.load(std::memory_order_acquire))
            return false;
    }
    return true;
}

// Submits `urb` carrying `ub`.  A refused submission marks the pipe as gone.
bool pipe::submit(libusb_transfer *urb, user_buffer *ub, int length) {
    urb->user_data = ub;
    urb->buffer = ub->data.get();
    urb->length = length;
    ub->cancel_requested = false;
    in_flight.fetch_add(1, std::memory_order_acq_rel);
    const int result = libusb_submit_transfer(urb);
    if (result == 0) {
        submissions.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    in_flight.fetch_sub(1, std::memory_order_acq_rel);
    log_message(1, "Failed to submit URB transfer: %s\r\n", libusb_error_name(result));
    status.store(LIBUSB_TRANSFER_NO_DEVICE, std::memory_order_release);
    q_err.push(ub);
    q_urb.push(urb);
    urb_event.signal();
    app_event.signal(); // a waiting reader or writer reports the loss now
    return false;
}

void pipe::read_worker() {
    running_flag running{worker_running};
    for (;;) {
        if (stopped.load(std::memory_order_acquire) || failure_status_or_zero() != 0)
            return;
        if (!wait_for_buffer() || !wait_for_urb())
            return;
        libusb_transfer *urb = nullptr;
        user_buffer *ub = nullptr;
        q_urb.q->pop(urb);
        q_lib.q->pop(ub);
        if (!submit(urb, ub, static_cast<int>(buf_size)))
            return;
    }
}

void pipe::write_worker() {
    running_flag running{worker_running};
    for (;;) {
        if (stopped.load(std::memory_order_acquire)) {
            drain();
            return;
        }
        if (failure_status_or_zero() != 0)
            return;
        if (!wait_for_buffer() || !wait_for_urb())
            return; // stopped while idle: no drain
        libusb_transfer *urb = nullptr;
        user_buffer *ub = nullptr;
        q_urb.q->pop(urb);
        q_lib.q->pop(ub);
        if (!submit(urb, ub, ub->length))
            return;
    }
}

// An OUT pipe stopped between submissions still sends what it holds, for at most a second.
void pipe::drain() {
    const deadline limit(1000);
    for (;;) {
        if (failure_status_or_zero() != 0 || q_lib.q->isEmpty())
            return;
        while (q_urb.q->isEmpty()) {
            if (!urb_event.wait_for(limit.left()) && limit.passed())
                return;
        }
        libusb_transfer *urb = nullptr;
        user_buffer *ub = nullptr;
        q_urb.q->pop(urb);
        q_lib.q->pop(ub);
        if (!submit(urb, ub, ub->length))
            return;
    }
}

} // namespace zq
