// SPDX-License-Identifier: MIT
// How the exported pipe functions find a pipe: through an open handle's channel table, by
// channel index or by endpoint address.
#pragma once

#include <cstdint>

#include "include/zq312.h"

namespace zq {

class dev_handle;
class pipe;
struct channel_record;

enum class pipe_side { in, out };

struct selected_pipe {
    ZQ_STATUS status = ZQ_BAD_ARGUMENT;
    pipe *p = nullptr;
    channel_record *channel = nullptr;
};

// Picks a channel's pipe; `need_setup` refuses a pipe that has no endpoint (no queues).
selected_pipe select_pipe(dev_handle *handle, uint8_t channel, pipe_side side, bool need_setup);
selected_pipe select_pipe_by_endpoint(dev_handle *handle, uint8_t endpoint, bool need_setup);

} // namespace zq
