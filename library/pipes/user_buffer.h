// SPDX-License-Identifier: MIT
// One buffer of a pipe's pool.  It circulates through the pipe's queues for the pipe's life;
// its bytes live in the pipe's pool memory.
#pragma once

#include <cstdint>

namespace zq {

class pipe;

struct alignas(64) user_buffer { // a line of its own: the two sides write neighbouring buffers at once
    uint8_t *data = nullptr;     // buf_size bytes
    pipe *pp = nullptr;          // the pipe the buffer belongs to
    int32_t length = 0;          // IN: bytes delivered; OUT: bytes still to send
    uint64_t sequence = 0;       // OUT: order of the write that filled it
};

} // namespace zq
