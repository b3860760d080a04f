// SPDX-License-Identifier: MIT
#include "library/pipes/pool_memory.h"

#include <sys/mman.h>

namespace zq {

bool pool_memory::reserve(uint32_t count, uint32_t size) {
    release();
    constexpr size_t line = 64;
    // Rounds up to whole lines: a size of 100 gives 163 / 64 * 64 = 128, so buffer(1) starts 128
    // bytes in.
    const size_t stride = (static_cast<size_t>(size) + line - 1) / line * line;
    const size_t bytes = stride * count;
    // mmap refuses a zero length, so an empty pool succeeds with base_ still null and release has
    // nothing to unmap.
    if (bytes == 0)
        return true;
    void *p =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    base_ = static_cast<uint8_t *>(p);
    bytes_ = bytes;
    stride_ = stride;
    return true;
}

void pool_memory::release(bool keep) {
    if (base_ != nullptr && !keep)
        munmap(base_, bytes_);
    base_ = nullptr;
    bytes_ = 0;
    stride_ = 0;
}

} // namespace zq
