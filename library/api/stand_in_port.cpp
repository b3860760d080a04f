// SPDX-License-Identifier: MIT
#include "library/api/stand_in_port.h"

#include "library/api/handle_lookup.h"

namespace zq {

// Looks the handle up as an export would and keeps it pinned during the move; a refused move comes
// back as ZQ_BAD_ARGUMENT.
ZQ_STATUS move_pipe_to_port(ZQ_HANDLE handle, uint8_t channel, bool in, transfer_port &port,
                            const ZQ_PIPE_PARAMS &block) {
    const handle_ref found = verified_handle(handle);
    if (!found)
        return missing_handle_status();
    return found->move_pipe_to_port(channel, in, port, block) ? ZQ_SUCCESS : ZQ_BAD_ARGUMENT;
}

} // namespace zq
