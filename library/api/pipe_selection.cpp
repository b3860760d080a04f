// SPDX-License-Identifier: MIT
#include "library/api/pipe_selection.h"

#include "library/device/dev_handle.h"
#include "library/pipes/pipe.h"

namespace zq {

// Turns a channel or endpoint address into a pipe of an open handle. A result starts out as
// ZQ_BAD_ARGUMENT, so each early return is a refusal. The pointers borrow from the handle, which
// must stay pinned while they are used.
selected_pipe select_pipe(dev_handle *handle, uint8_t channel, pipe_side side, bool need_setup) {
    selected_pipe result;
    if (channel >= handle->channel_count)
        return result;
    channel_record &record = handle->channels[channel];
    pipe *p = side == pipe_side::in ? record.in_pipe.get() : record.out_pipe.get();
    if (p == nullptr || (need_setup && p->get_ep_addr() == 0))
        return result;
    result.status = ZQ_SUCCESS;
    result.p = p;
    result.channel = &record;
    return result;
}

selected_pipe select_pipe_by_endpoint(dev_handle *handle, uint8_t endpoint, bool need_setup) {
    // Bit 7 gives the direction: 0x82 is IN, 0x02 is OUT.
    return select_pipe(handle, handle->endpoint_to_channel(endpoint),
                       (endpoint & 0x80) != 0 ? pipe_side::in : pipe_side::out, need_setup);
}

} // namespace zq
