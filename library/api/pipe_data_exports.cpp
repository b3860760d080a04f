// SPDX-License-Identifier: MIT
// ZQ_ReadPipe, ZQ_ReadPipeEx, ZQ_WritePipe and ZQ_WritePipeEx.
#include <optional>

#include "library/device/dev_handle.h"
#include "library/api/export_frame.h"
#include "library/pipes/pipe.h"
#include "library/api/pipe_selection.h"

namespace {

// A transfer needs a place for its byte count, and a buffer unless it moves nothing.
bool valid_transfer_arguments(const void *buffer, uint32_t length, const uint32_t *transferred) {
    return transferred != nullptr && (buffer != nullptr || length == 0);
}

// The pipe a call on `endpoint` goes through: reads take an IN endpoint and writes an OUT one
// (the other direction's queues hold no data); ZQ_UNSUPPORTED for an overlapped call.
zq::selected_pipe endpoint_pipe(zq::dev_handle &handle, uint8_t endpoint, zq::pipe_side side,
                                const void *overlapped) {
    if (((endpoint & 0x80) != 0) != (side == zq::pipe_side::in))
        return {ZQ_BAD_ARGUMENT};
    zq::selected_pipe selected = zq::select_pipe_by_endpoint(&handle, endpoint, true);
    if (selected.status == ZQ_SUCCESS && overlapped != nullptr)
        selected.status = ZQ_UNSUPPORTED;
    return selected;
}

// A read or write of `length` bytes through the found pipe: a 0-byte call asks no more than that
// the handle and the pipe were found; otherwise `move` runs inside the pipe (ZQ_ABORTED when a
// flush or close keeps the call out).
template <typename Move>
ZQ_STATUS call_into(const zq::selected_pipe &selected, const void *buffer, uint32_t length,
                    uint32_t *transferred, Move move) {
    if (selected.status != ZQ_SUCCESS)
        return selected.status;
    if (!valid_transfer_arguments(buffer, length, transferred))
        return ZQ_BAD_ARGUMENT;
    *transferred = 0;
    if (length == 0)
        return ZQ_SUCCESS;
    zq::pipe::application_call call(*selected.p);
    if (!call.entered())
        return ZQ_ABORTED;
    return move();
}

// `timeout_ms` unset: the pipe's own time-out (ZQ_SetPipeTimeout).
ZQ_STATUS read_from(zq::dev_handle &handle, const zq::selected_pipe &selected, void *buffer, uint32_t length,
                    uint32_t *transferred, std::optional<uint32_t> timeout_ms = std::nullopt) {
    return call_into(selected, buffer, length, transferred, [&] {
        return handle.read_pipe(selected.p, static_cast<uint8_t *>(buffer), length, transferred,
                                timeout_ms.value_or(selected.p->timeout_ms.load()),
                                selected.channel->end_on_short);
    });
}

ZQ_STATUS write_to(const zq::selected_pipe &selected, const void *buffer, uint32_t length,
                   uint32_t *transferred, std::optional<uint32_t> timeout_ms = std::nullopt) {
    return call_into(selected, buffer, length, transferred, [&] {
        return selected.p->write(buffer, length, transferred,
                                 timeout_ms.value_or(selected.p->timeout_ms.load()));
    });
}

} // namespace

extern "C" {

ZQ_API ZQ_STATUS ZQ_ReadPipe(ZQ_HANDLE handle, uint8_t endpoint, void *buffer, uint32_t length,
                             uint32_t *transferred, void *overlapped) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) {
        return read_from(h, endpoint_pipe(h, endpoint, zq::pipe_side::in, overlapped), buffer, length,
                         transferred);
    });
}

ZQ_API ZQ_STATUS ZQ_ReadPipeEx(ZQ_HANDLE handle, uint8_t channel, void *buffer, uint32_t length,
                               uint32_t *transferred, uint32_t timeout_ms) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) {
        return read_from(h, zq::select_pipe(&h, channel, zq::pipe_side::in, true), buffer, length,
                         transferred, timeout_ms);
    });
}

ZQ_API ZQ_STATUS ZQ_WritePipe(ZQ_HANDLE handle, uint8_t endpoint, const void *buffer, uint32_t length,
                              uint32_t *transferred, void *overlapped) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) {
        return write_to(endpoint_pipe(h, endpoint, zq::pipe_side::out, overlapped), buffer, length,
                        transferred);
    });
}

ZQ_API ZQ_STATUS ZQ_WritePipeEx(ZQ_HANDLE handle, uint8_t channel, const void *buffer, uint32_t length,
                                uint32_t *transferred, uint32_t timeout_ms) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) {
        return write_to(zq::select_pipe(&h, channel, zq::pipe_side::out, true), buffer, length, transferred,
                        timeout_ms);
    });
}

} // extern "C"
