// ZQ_ReadPipe, ZQ_ReadPipeEx, ZQ_WritePipe and ZQ_WritePipeEx.
#include <mutex>

#include "library/device/dev_handle.h"
#include "library/pipes/pipe.h"
#include "library/pipes/pipe_selection.h"

namespace {

ZQ_STATUS read_from(zq::dev_handle *handle, const zq::selected_pipe &selected, void *buffer, uint32_t length,
                    uint32_t *transferred, uint32_t timeout_ms) {
    zq::pipe *p = selected.p;
    const zq::pipe::user_scope in_use(*p); // outlives the lock below
    // Built unlocked, so that a pipe with lock_transfers off never touches the mutex. The guard
    // remembers whether it locked, so the unlock on return matches even if the flag changes during
    // the read.
    std::unique_lock<std::mutex> guard(p->transfer_lock, std::defer_lock);
    if (p->lock_transfers)
        guard.lock();
    return handle->read_pipe(p, static_cast<uint8_t *>(buffer), length, transferred, timeout_ms,
                             selected.channel->end_on_short);
}

// Reads need an IN pipe and writes an OUT pipe: the other direction's queues hold no data.
bool valid_transfer_arguments(const void *buffer, uint32_t length, const uint32_t *transferred) {
    // A null buffer passes only with length 0; transferred is required even then.
    return transferred != nullptr && (buffer != nullptr || length == 0);
}

} // namespace

extern "C" {

ZQ_API ZQ_STATUS ZQ_ReadPipe(ZQ_HANDLE handle, uint8_t endpoint, void *buffer, uint32_t length,
                             uint32_t *transferred, void *overlapped) {
    zq::dev_handle *h = zq::verified_handle(handle);
    if (h == nullptr)
        return ZQ_BAD_HANDLE;
    // Bit 7 of a USB endpoint address is set for IN: 0x82 goes on, 0x02 is refused before a pipe
    // is looked up.
    if ((endpoint & 0x80) == 0)
        return ZQ_BAD_ARGUMENT;
    const zq::selected_pipe selected = zq::select_pipe_by_endpoint(h, endpoint, true);
    if (selected.status != ZQ_SUCCESS)
        return selected.status;
    // Tested after the selection, so a wrong endpoint reports its own status even when overlapped
    // is given.
    if (overlapped != nullptr)
        return ZQ_UNSUPPORTED;
    if (!valid_transfer_arguments(buffer, length, transferred))
        return ZQ_BAD_ARGUMENT;
    // The pipe's timeout is loaded once per call; a later change applies from the next read.
    return read_from(h, selected, buffer, length, transferred, selected.p->timeout_ms.load());
}

ZQ_API ZQ_STATUS ZQ_ReadPipeEx(ZQ_HANDLE handle, uint8_t channel, void *buffer, uint32_t length,
                               uint32_t *transferred, uint32_t timeout_ms) {
    zq::dev_handle *h = zq::verified_handle(handle);
    if (h == nullptr)
        return ZQ_BAD_HANDLE;
    const zq::selected_pipe selected = zq::select_pipe(h, channel, zq::pipe_side::in, true);
    if (selected.status != ZQ_SUCCESS)
        return selected.status;
    if (!valid_transfer_arguments(buffer, length, transferred))
        return ZQ_BAD_ARGUMENT;
    // The caller's timeout is used as given; the pipe's own timeout_ms plays no part.
    return read_from(h, selected, buffer, length, transferred, timeout_ms);
}

ZQ_API ZQ_STATUS ZQ_WritePipe(ZQ_HANDLE handle, uint8_t endpoint, const void *buffer, uint32_t length,
                              uint32_t *transferred, void *overlapped) {
    zq::dev_handle *h = zq::verified_handle(handle);
    if (h == nullptr)
        return ZQ_BAD_HANDLE;
    // The reverse of the read test: 0x02 goes on, 0x82 is refused.
    if ((endpoint & 0x80) != 0)
        return ZQ_BAD_ARGUMENT;
    const zq::selected_pipe selected = zq::select_pipe_by_endpoint(h, endpoint, true);
    if (selected.status != ZQ_SUCCESS)
        return selected.status;
    if (overlapped != nullptr)
        return ZQ_UNSUPPORTED;
    if (!valid_transfer_arguments(buffer, length, transferred))
        return ZQ_BAD_ARGUMENT;
    return selected.p->write(buffer, length, transferred, selected.p->timeout_ms.load());
}

ZQ_API ZQ_STATUS ZQ_WritePipeEx(ZQ_HANDLE handle, uint8_t channel, const void *buffer, uint32_t length,
                                uint32_t *transferred, uint32_t timeout_ms) {
    zq::dev_handle *h = zq::verified_handle(handle);
    if (h == nullptr)
        return ZQ_BAD_HANDLE;
    // A channel number carries no direction bit, so the side is named here instead of being
    // tested.
    const zq::selected_pipe selected = zq::select_pipe(h, channel, zq::pipe_side::out, true);
    if (selected.status != ZQ_SUCCESS)
        return selected.status;
    if (!valid_transfer_arguments(buffer, length, transferred))
        return ZQ_BAD_ARGUMENT;
    return selected.p->write(buffer, length, transferred, timeout_ms);
}

} // extern "C"
