// SPDX-License-Identifier: MIT
// The memory of the program behind an ioctl argument, as the emulated nodes read and write it.
#pragma once

#include <cstddef>

typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace vchip {

// The `length` bytes of the program's memory that the pointer at `offset` of `data` points to
// (a reference the caller drops with g_object_unref), or nullptr when the pointer is null or the
// memory cannot be read.
UMockdevIoctlData *resolve(UMockdevIoctlData *data, size_t offset, size_t length);

} // namespace vchip
