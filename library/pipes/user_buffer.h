// One buffer of a pipe's pool.  It circulates through the pipe's queues for the pipe's life.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace zq {

class pipe;

struct user_buffer {
    user_buffer(pipe *owner, uint32_t size) : data(new uint8_t[size]()), pp(owner) {}

    std::unique_ptr<uint8_t[]> data; // buf_size bytes, zero-filled at creation
    pipe *pp;                        // the pipe the buffer belongs to
    int32_t length = 0;              // IN: bytes delivered; OUT: bytes to send
    uint64_t sequence = 0;           // OUT: order of the write that filled it
    std::atomic<bool> cancel_requested{false}; // the pipe itself cancelled the transfer carrying it
};

} // namespace zq
