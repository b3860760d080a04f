// SPDX-License-Identifier: MIT
// The pipe management exports: time-out, flush, queue status, unsent data, endpoint
// information and status dump.  Each holds its handle pinned throughout, so a close on another
// thread waits for it before the pipe goes away.
#include "library/base/usb_status.h"
#include "library/device/dev_handle.h"
#include "library/api/export_frame.h"
#include "library/pipes/pipe.h"
#include "library/api/pipe_selection.h"

namespace {

// Lets the application manage pipes between transfers. Each export pins the handle, picks a pipe
// by channel and side or by endpoint address, and then hands the work to that pipe;
// ZQ_GetPipeInformation instead asks the chip for a descriptor. The pipes are selected without
// requiring an endpoint, so one that is not set up is accepted too. The queue helper takes the
// export's name as a parameter, because its own __func__ would name the helper.
ZQ_STATUS queue_status(const char *function, ZQ_HANDLE handle, uint8_t channel, zq::pipe_side side,
                       uint32_t *bytes) {
    return zq::with_open_handle(function, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        const zq::selected_pipe selected = zq::select_pipe(&h, channel, side, false);
        if (selected.status != ZQ_SUCCESS)
            return selected.status;
        if (bytes == nullptr)
            return ZQ_BAD_ARGUMENT;
        *bytes = static_cast<uint32_t>(selected.p->queued());
        return ZQ_SUCCESS;
    });
}

} // namespace

extern "C" {

ZQ_API ZQ_STATUS ZQ_SetPipeTimeout(ZQ_HANDLE handle, uint8_t endpoint, uint32_t timeout_ms) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        const zq::selected_pipe selected = zq::select_pipe_by_endpoint(&h, endpoint, false);
        if (selected.status != ZQ_SUCCESS)
            return selected.status;
        // ZQ_ReadPipe and ZQ_WritePipe load this value when they start to move data, so a change
        // reaches later calls; the Ex forms bring their own time-out.
        selected.p->timeout_ms.store(timeout_ms);
        return ZQ_SUCCESS;
    });
}

ZQ_API ZQ_STATUS ZQ_FlushPipe(ZQ_HANDLE handle, uint8_t endpoint) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        const zq::selected_pipe selected = zq::select_pipe_by_endpoint(&h, endpoint, false);
        if (selected.status != ZQ_SUCCESS)
            return selected.status;
        return selected.p->flush();
    });
}

ZQ_API ZQ_STATUS ZQ_GetReadQueueStatus(ZQ_HANDLE handle, uint8_t channel, uint32_t *bytes) {
    return queue_status(__func__, handle, channel, zq::pipe_side::in, bytes);
}

ZQ_API ZQ_STATUS ZQ_GetWriteQueueStatus(ZQ_HANDLE handle, uint8_t channel, uint32_t *bytes) {
    return queue_status(__func__, handle, channel, zq::pipe_side::out, bytes);
}

ZQ_API ZQ_STATUS ZQ_GetUnsentBuffer(ZQ_HANDLE handle, uint8_t channel, void *buffer, uint32_t *length) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        const zq::selected_pipe selected = zq::select_pipe(&h, channel, zq::pipe_side::out, false);
        if (selected.status != ZQ_SUCCESS)
            return selected.status;
        return selected.p->get_unsent(buffer, length);
    });
}

ZQ_API ZQ_STATUS ZQ_GetPipeInformation(ZQ_HANDLE handle, uint8_t, uint8_t pipe_index, ZQ_PIPE_INFO *info) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        if (info == nullptr)
            return ZQ_BAD_ARGUMENT;
        uint8_t reply[20] = {};
        // The size is cast to int because a negative error compared with an unsigned size would
        // turn into a huge number and pass as a full reply. A negative result is translated from
        // its USB error, while 0 to 19 bytes give ZQ_IO_FAILED; `info` stays untouched in both
        // cases.
        if (const int n = h.get_descriptor(5, pipe_index, reply, sizeof reply);
            n < static_cast<int>(sizeof reply))
            return n < 0 ? zq::status_of_usb_error(n) : ZQ_IO_FAILED;
        info->descriptor_type = reply[1];
        info->endpoint = reply[2];
        // The size arrives low byte first: 0x00 then 0x04 gives 0x0400, which is 1024.
        info->max_packet_size = static_cast<uint16_t>(reply[4] | reply[5] << 8);
        info->interval = reply[6];
        return ZQ_SUCCESS;
    });
}

ZQ_API ZQ_STATUS ZQ_DumpStatus(ZQ_HANDLE handle, uint8_t channel, uint32_t direction) {
    return zq::with_open_handle(__func__, handle, [&](zq::dev_handle &h) -> ZQ_STATUS {
        const zq::selected_pipe selected =
            zq::select_pipe(&h, channel, direction != 0 ? zq::pipe_side::out : zq::pipe_side::in, false);
        // A channel without such a pipe prints nothing and still answers ZQ_SUCCESS.
        if (selected.status == ZQ_SUCCESS)
            selected.p->dump_status();
        return ZQ_SUCCESS;
    });
}

} // extern "C"
