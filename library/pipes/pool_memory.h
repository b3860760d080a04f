// SPDX-License-Identifier: MIT
// The data memory of a pipe's buffer pool: one anonymous mapping, reserved when the pipe is
// set up and backed by the system page by page as buffers are first used.  Setting up a pipe
// with megabytes of buffers therefore costs neither the time to clear them nor resident
// memory for buffers the stream never reaches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zq {

class pool_memory {
public:
    pool_memory() = default;
    ~pool_memory() { release(); }
    pool_memory(const pool_memory &) = delete;
    pool_memory &operator=(const pool_memory &) = delete;

    // Room for `count` buffers of `size` bytes, each starting on a cache line; false when the
    // system refuses it.  Replaces what the object held before.
    bool reserve(uint32_t count, uint32_t size);
    uint8_t *buffer(uint32_t index) const { return base_ + static_cast<size_t>(index) * stride_; }
    // Gives the memory back; with `keep` it stays mapped for ever (a transfer may still be
    // writing into it).
    void release(bool keep = false);

private:
    uint8_t *base_ = nullptr;
    size_t bytes_ = 0;
    size_t stride_ = 0;
};

} // namespace zq
