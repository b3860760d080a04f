// The application side of an OUT pipe: copies the caller's data into free buffers and hands
// them to the worker.  Success means queued for sending, not delivered.
#include <algorithm>
#include <cstring>

#include "library/pipes/deadline.h"
#include "library/pipes/pipe.h"
#include "library/pipes/transfer_status.h"

namespace zq {

ZQ_STATUS pipe::write(const void *source, uint32_t length, uint32_t *transferred, uint32_t timeout) {
    const user_scope in_use(*this);
    const deadline limit(timeout);
    std::unique_lock<std::mutex> guard(transfer_lock, std::defer_lock);
    if (lock_transfers)
        guard.lock();
    *transferred = length;
    const auto *in = static_cast<const uint8_t *>(source);
    uint32_t remaining = length;
    const auto finish = [&](ZQ_STATUS result) {
        *transferred = length - remaining;
        return result;
    };

    while (remaining > 0) {
        const uint8_t failure = status.load(std::memory_order_acquire);
        if (failure != 0)
            return finish(status_of_transfer_failure(failure));
        if (closing.load(std::memory_order_acquire))
            return finish(ZQ_ABORTED);
        user_buffer *ub = nullptr;
        if (!q_app.q->pop(ub)) {
            if (!app_event.wait_for(limit.left()) && limit.passed())
                return finish(remaining == length ? ZQ_TIMED_OUT : ZQ_SUCCESS);
            continue;
        }
        const uint32_t n = std::min(remaining, buf_size);
        std::memcpy(ub->data.get(), in, n);
        ub->length = static_cast<int32_t>(n);
        ub->sequence = next_sequence++;
        // Counted before the worker can send it, so the count never dips below zero.
        queued_bytes.fetch_add(n, std::memory_order_acq_rel);
        q_lib.push(ub);
        lib_event.signal();
        in += n;
        remaining -= n;
    }
    return finish(ZQ_SUCCESS);
}

} // namespace zq
