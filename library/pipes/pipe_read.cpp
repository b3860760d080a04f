// SPDX-License-Identifier: MIT
// The application side of an IN pipe: copies received data out of filled buffers.  Runs inside
// an application_call.  Received data always comes before a failure: the read that empties the
// pipe succeeds with what it got, the next one reports the failure.
#include <cstring>

#include "library/pipes/application_wait.h"
#include "library/pipes/deadline.h"
#include "library/pipes/pipe.h"

namespace zq {

// The buffer goes back to the device side (and out with an idle URB, if one waits).
void pipe::return_reader_buffer() {
    user_buffer *ub = read_buf;
    read_buf = nullptr;
    read_pos = nullptr;
    read_left = 0;
    hand_over(ub);
}

ZQ_STATUS pipe::read(void *destination, uint32_t length, uint32_t *transferred, uint32_t timeout,
                     uint8_t end_on_short) {
    *transferred = 0;
    if (length == 0)
        return ZQ_SUCCESS;
    const deadline limit(timeout);
    if (call_aborted())
        return ZQ_ABORTED;
    auto *out = static_cast<uint8_t *>(destination);
    uint32_t remaining = length;
    const auto finish = [&](ZQ_STATUS result) {
        finish_hand_over();
        *transferred = length - remaining;
        return result;
    };
    // Bytes leave the count as they reach the caller.
    const auto take = [&](uint32_t n) {
        std::memcpy(out, read_pos, n);
        out += n;
        read_pos += n;
        read_left -= n;
        remaining -= n;
        bytes.add_app(n);
    };

    for (;;) {
        if (read_left > 0) {
            if (read_left >= remaining) {
                take(remaining); // the buffer stays current, even when now empty
                return finish(ZQ_SUCCESS);
            }
            take(read_left);
            if (end_on_short != 0 && static_cast<uint32_t>(read_buf->length) != buf_size)
                return finish(ZQ_SUCCESS); // the transfer that filled it ended short
        }
        if (read_buf != nullptr)
            return_reader_buffer();

        // The next buffer with data; empty ones (zero-length transfers, failed or cancelled
        // ones) go straight back.
        while (read_buf == nullptr) {
            user_buffer *next = nullptr;
            if (q_app->pop(next)) {
                read_buf = next;
                if (next->length == 0) {
                    return_reader_buffer();
                    continue;
                }
                read_pos = next->data;
                read_left = static_cast<uint32_t>(next->length);
                break;
            }
            // Nothing queued.  A failure or a stop is reported once the data before it has been
            // read: what was queued before the failure was recorded (one more look finds it), and
            // what transfers still in flight bring (they are cancelled and come back soon).  A
            // flush or close ends the read with what it has.
            const bool moved = remaining < length;
            if (call_aborted())
                return finish(ZQ_ABORTED);
            if (const ZQ_STATUS failed = failure.load(std::memory_order_acquire); failed != ZQ_SUCCESS) {
                if (!q_app->isEmpty())
                    continue;
                if (in_flight() != 0 && !limit.passed()) {
                    cancel_in_flight();
                    app_wants.store(1, std::memory_order_relaxed);
                    wait_for_application(
                        [this] { return !q_app->isEmpty() || call_aborted() || in_flight() == 0; }, limit);
                    continue;
                }
                return finish(moved ? ZQ_SUCCESS : failed);
            }
            if (!running.load(std::memory_order_acquire)) {
                if (!q_app->isEmpty())
                    continue;
                return finish(moved ? ZQ_SUCCESS : ZQ_ABORTED);
            }
            if (limit.passed())
                return finish(moved ? ZQ_SUCCESS : ZQ_TIMED_OUT);
            finish_hand_over();
            app_wants.store(batch_for(remaining), std::memory_order_relaxed);
            wait_for_application(
                [this] {
                    return !q_app->isEmpty() || call_aborted() ||
                           failure.load(std::memory_order_acquire) != ZQ_SUCCESS ||
                           !running.load(std::memory_order_acquire);
                },
                limit);
        }
    }
}

} // namespace zq
