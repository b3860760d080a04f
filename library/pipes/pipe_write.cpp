// SPDX-License-Identifier: MIT
// The application side of an OUT pipe: copies the caller's data into free buffers and sends
// them (or leaves them to the completions, when enough transfers are in flight).  Runs inside an
// application_call.  Success means queued for sending, not delivered; a pipe that has failed
// or was stopped refuses the write, and refused bytes are never counted as written.
#include <algorithm>
#include <cstring>

#include "library/pipes/application_wait.h"
#include "library/pipes/deadline.h"
#include "library/pipes/pipe.h"

namespace zq {

ZQ_STATUS pipe::write(const void *source, uint32_t length, uint32_t *transferred, uint32_t timeout) {
    if (length == 0) {
        *transferred = 0;
        return ZQ_SUCCESS;
    }
    const deadline limit(timeout);
    const auto *in = static_cast<const uint8_t *>(source);
    uint32_t remaining = length;
    const auto finish = [&](ZQ_STATUS result) {
        finish_hand_over();
        *transferred = length - remaining;
        return result;
    };

    while (remaining > 0) {
        if (const ZQ_STATUS failed = failure.load(std::memory_order_acquire); failed != ZQ_SUCCESS)
            return finish(failed);
        if (call_aborted() || !running.load(std::memory_order_acquire))
            return finish(ZQ_ABORTED);
        user_buffer *ub = nullptr;
        if (!q_app->pop(ub)) {
            if (limit.passed())
                return finish(remaining == length ? ZQ_TIMED_OUT : ZQ_SUCCESS);
            finish_hand_over();
            app_wants.store(batch_for(remaining), std::memory_order_relaxed);
            wait_for_application(
                [this] {
                    return !q_app->isEmpty() || failure.load(std::memory_order_acquire) != ZQ_SUCCESS ||
                           call_aborted() || !running.load(std::memory_order_acquire);
                },
                limit);
            continue;
        }
        const uint32_t n = std::min(remaining, buf_size);
        std::memcpy(ub->data, in, n);
        ub->length = static_cast<int32_t>(n);
        ub->sequence = next_sequence++;
        // Counted before the buffer can be sent, so the count never dips below zero.
        bytes.add_app(n);
        hand_over(ub);
        in += n;
        remaining -= n;
    }
    return finish(ZQ_SUCCESS);
}

} // namespace zq
