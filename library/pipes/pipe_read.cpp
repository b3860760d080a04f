// The application side of an IN pipe: copies received data out of filled buffers.  The
// caller holds transfer_lock when lock_transfers is set.
#include <cstring>

#include "library/pipes/deadline.h"
#include "library/pipes/pipe.h"
#include "library/pipes/transfer_status.h"

namespace zq {

void pipe::return_reader_buffer() {
    q_lib.push(read_buf);
    lib_event.signal();
    read_buf = nullptr;
    read_pos = nullptr;
    read_left = 0;
}

ZQ_STATUS pipe::read(void *destination, uint32_t length, uint32_t *transferred, uint32_t timeout,
                     uint8_t end_on_short) {
    const deadline limit(timeout);
    *transferred = length;
    if (length == 0)
        return ZQ_SUCCESS;
    auto *out = static_cast<uint8_t *>(destination);
    uint32_t remaining = length;
    const auto finish = [&](ZQ_STATUS result) {
        *transferred = length - remaining;
        queued_bytes.fetch_sub(*transferred, std::memory_order_acq_rel);
        return result;
    };

    for (;;) {
        if (read_left > 0 && read_left >= remaining) {
            std::memcpy(out, read_pos, remaining);
            read_pos += remaining;
            read_left -= remaining;
            remaining = 0;
            return finish(ZQ_SUCCESS);
        }
        if (read_left > 0) {
            std::memcpy(out, read_pos, read_left);
            out += read_left;
            remaining -= read_left;
            read_left = 0;
            if (end_on_short != 0 && static_cast<uint32_t>(read_buf->length) != buf_size)
                return finish(ZQ_SUCCESS);
        }
        if (read_buf != nullptr)
            return_reader_buffer();

        // Look for the next buffer; zero-length ones are skipped.
        for (;;) {
            const uint8_t failure = status.load(std::memory_order_acquire);
            if (failure != 0)
                return finish(status_of_transfer_failure(failure));
            if (closing.load(std::memory_order_acquire))
                return finish(ZQ_ABORTED);
            if (q_app.q->pop(read_buf)) {
                read_left = static_cast<uint32_t>(read_buf->length);
                if (read_left == 0) {
                    return_reader_buffer();
                    continue;
                }
                read_pos = read_buf->data.get();
                break;
            }
            if (!app_event.wait_for(limit.left()) && limit.passed())
                return finish(remaining == length ? ZQ_TIMED_OUT : ZQ_SUCCESS);
        }
    }
}

} // namespace zq
