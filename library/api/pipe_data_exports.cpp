// SPDX-License-Identifier: MIT
// ZQ_ReadPipe, ZQ_ReadPipeEx, ZQ_WritePipe and ZQ_WritePipeEx.
#include "library/device/dev_handle.h"
#include "library/api/export_frame.h"
#include "library/pipes/pipe.h"
#include "library/api/pipe_selection.h"

namespace {

// A transfer needs a place for its byte count, and a buffer unless it moves nothing.
bool valid_transfer_arguments(const void *buffer, uint32_t length, const uint32_t *transferred) {
    return transferred != nullptr && (buffer != nullptr || length == 0);
}

// A read or write of `length` bytes through the found pipe: a 0-byte call asks no more than that
// the handle and the pipe were found; otherwise `move` runs inside the pipe (ZQ_ABORTED when a
// flush or close keeps the call out).
template <typename Move>
ZQ_STATUS call_into(const zq::selected_pipe &selected, uint32_t length, uint32_t *transferred, Move move) {
    *transferred = 0;
    if (length == 0)
        return ZQ_SUCCESS;
    zq::pipe::application_call call(*selected.p);
    if (!call.entered())
        return ZQ_ABORTED;
    return move();
}

ZQ_STATUS read_from(zq::dev_handle *handle, const zq::selected_pipe &selected, void *buffer, uint32_t length,
                    uint32_t *transferred, uint32_t timeout_ms) {
    return call_into(selected, length, transferred, [&] {
        return handle->read_pipe(selected.p, static_cast<uint8_t *>(buffer), length, transferred, timeout_ms,
                                 selected.channel->end_on_short);
    });
}

ZQ_STATUS write_to(const zq::selected_pipe &selected, const void *buffer, uint32_t length,
                   uint32_t *transferred, uint32_t timeout_ms) {
    return call_into(selected, length, transferred,
                     [&] { return selected.p->write(buffer, length, transferred, timeout_ms); });
}

} // namespace

extern "C" {

ZQ_API ZQ_STATUS ZQ_ReadPipe(ZQ_HANDLE handle, uint8_t endpoint, void *buffer, uint32_t length,
                             uint32_t *transferred, void *overlapped) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        if ((endpoint & 0x80) == 0)
            return ZQ_BAD_ARGUMENT;
        const zq::selected_pipe selected = zq::select_pipe_by_endpoint(&h, endpoint, true);
        if (selected.status != ZQ_SUCCESS)
            return selected.status;
        if (overlapped != nullptr)
            return ZQ_UNSUPPORTED;
        if (!valid_transfer_arguments(buffer, length, transferred))
            return ZQ_BAD_ARGUMENT;
        return read_from(&h, selected, buffer, length, transferred, selected.p->timeout_ms.load());
    });
}

ZQ_API ZQ_STATUS ZQ_ReadPipeEx(ZQ_HANDLE handle, uint8_t channel, void *buffer, uint32_t length,
                               uint32_t *transferred, uint32_t timeout_ms) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        const zq::selected_pipe selected = zq::select_pipe(&h, channel, zq::pipe_side::in, true);
        if (selected.status != ZQ_SUCCESS)
            return selected.status;
        if (!valid_transfer_arguments(buffer, length, transferred))
            return ZQ_BAD_ARGUMENT;
        return read_from(&h, selected, buffer, length, transferred, timeout_ms);
    });
}

ZQ_API ZQ_STATUS ZQ_WritePipe(ZQ_HANDLE handle, uint8_t endpoint, const void *buffer, uint32_t length,
                              uint32_t *transferred, void *overlapped) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        if ((endpoint & 0x80) != 0)
            return ZQ_BAD_ARGUMENT;
        const zq::selected_pipe selected = zq::select_pipe_by_endpoint(&h, endpoint, true);
        if (selected.status != ZQ_SUCCESS)
            return selected.status;
        if (overlapped != nullptr)
            return ZQ_UNSUPPORTED;
        if (!valid_transfer_arguments(buffer, length, transferred))
            return ZQ_BAD_ARGUMENT;
        return write_to(selected, buffer, length, transferred, selected.p->timeout_ms.load());
    });
}

ZQ_API ZQ_STATUS ZQ_WritePipeEx(ZQ_HANDLE handle, uint8_t channel, const void *buffer, uint32_t length,
                                uint32_t *transferred, uint32_t timeout_ms) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        const zq::selected_pipe selected = zq::select_pipe(&h, channel, zq::pipe_side::out, true);
        if (selected.status != ZQ_SUCCESS)
            return selected.status;
        if (!valid_transfer_arguments(buffer, length, transferred))
            return ZQ_BAD_ARGUMENT;
        return write_to(selected, buffer, length, transferred, timeout_ms);
    });
}

} // extern "C"
