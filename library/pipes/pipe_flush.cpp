// SPDX-License-Identifier: MIT
// Flushing a pipe and handing an OUT pipe's unsent data back.  Both take the pipe exclusively:
// reads and writes waiting inside end with ZQ_ABORTED, new ones wait until it is done.
#include <algorithm>
#include <cstring>

#include <libusb.h>

#include "library/pipes/pipe.h"

namespace zq {

// A stall is cleared at the endpoint; any failure but a lost device is forgotten.
void pipe::clear_failure() {
    const ZQ_STATUS failed = failure.load(std::memory_order_acquire);
    if (failed == ZQ_SUCCESS || failed == ZQ_DEVICE_GONE)
        return;
    if (failed == ZQ_STALLED)
        (void)clear_endpoint_halt(device_, ep_addr);
    const std::lock_guard<engine_mutex> guard(engine_lock);
    data_gap = false;
    failure.store(ZQ_SUCCESS, std::memory_order_release);
}

// IN: every received byte is dropped, the reader's current buffer too; every buffer is free.
void pipe::discard_received() {
    if (read_buf != nullptr) {
        bytes.add_app(read_left);
        q_lib->push(read_buf);
        read_buf = nullptr;
        read_pos = nullptr;
        read_left = 0;
    }
    user_buffer *ub = nullptr;
    while (q_app->pop(ub)) {
        bytes.add_app(ub->length);
        ub->length = 0;
        q_lib->push(ub);
    }
    const std::lock_guard<engine_mutex> guard(engine_lock);
    while (q_err->pop(ub))
        q_lib->push(ub);
}

// OUT, stopped: puts every unsent buffer into scratch_ in the order it was written.  Failed
// and cancelled transfers reach q_err in the order they ended; all of them were written
// before anything still in q_lib.
void pipe::order_unsent_locked() {
    scratch_.clear();
    user_buffer *ub = nullptr;
    while (q_err->pop(ub))
        scratch_.push_back(ub);
    std::sort(scratch_.begin(), scratch_.end(),
              [](const user_buffer *a, const user_buffer *b) { return a->sequence < b->sequence; });
    while (q_lib->pop(ub))
        scratch_.push_back(ub);
}

ZQ_STATUS pipe::flush() {
    if (!begin_exclusive())
        return ZQ_ABORTED;
    if (ep_addr == 0 || !q_urb) {
        end_exclusive();
        return ZQ_SUCCESS;
    }
    halt();
    if (closing_.load(std::memory_order_acquire)) { // the close stops the pipe for good
        end_exclusive();
        return ZQ_ABORTED;
    }
    clear_failure();
    if (is_in())
        discard_received();
    {
        const std::lock_guard<engine_mutex> guard(engine_lock);
        if (!is_in()) {
            // Nothing accepted is dropped: unsent data goes out again first, in order.
            order_unsent_locked();
            for (user_buffer *ub : scratch_)
                q_lib->push(ub);
        }
        running.store(true, std::memory_order_release);
        pump_locked();
    }
    end_exclusive();
    return ZQ_SUCCESS;
}

ZQ_STATUS pipe::get_unsent(void *destination, uint32_t *length) {
    if (ep_addr == 0 || is_in() || !q_urb || length == nullptr)
        return ZQ_IO_FAILED;
    if (!begin_exclusive())
        return ZQ_ABORTED;
    halt();
    ZQ_STATUS result = ZQ_SUCCESS;
    {
        const std::lock_guard<engine_mutex> guard(engine_lock);
        order_unsent_locked();
        uint64_t total = 0;
        for (const user_buffer *ub : scratch_)
            total += static_cast<uint32_t>(ub->length);
        if (destination == nullptr || *length < total) {
            // Only the size: every buffer stays where it was, in order.
            for (user_buffer *ub : scratch_)
                q_err->push(ub);
            result = destination == nullptr ? ZQ_SUCCESS : ZQ_BAD_ARGUMENT;
        } else {
            auto *out = static_cast<uint8_t *>(destination);
            for (user_buffer *ub : scratch_) {
                std::memcpy(out, ub->data, static_cast<size_t>(ub->length));
                out += ub->length;
                bytes.add_usb(ub->length);
                ub->length = 0;
                q_app->push(ub); // handed back: free for writes after the next flush
            }
        }
        *length = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
    }
    end_exclusive();
    return result;
}

} // namespace zq
