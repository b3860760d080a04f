// SPDX-License-Identifier: MIT
// Benchmarks measure the whole call path - export, handle lookup, pipe - with a stand-in
// for libusb and the bus under one pipe of an opened handle.  Not part of the library's
// interface: only programs linked with the static library reach it.
#pragma once

#include <cstdint>

#include "include/zq312.h"

namespace zq {

class transfer_port;

// Sets channel `channel`'s IN (`in`) or OUT pipe of the open handle `handle` up again on
// `port`, with `block`'s pools.  The port must outlive the pipe (until the handle is closed
// or the pipe is moved again).  Call it while no other thread uses the handle.
ZQ_STATUS move_pipe_to_port(ZQ_HANDLE handle, uint8_t channel, bool in, transfer_port &port,
                            const ZQ_PIPE_PARAMS &block);

} // namespace zq
