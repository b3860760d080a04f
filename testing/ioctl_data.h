// SPDX-License-Identifier: MIT
// The memory of the program behind an ioctl argument, as the emulated nodes read and write it.
#pragma once

#include <umockdev.h>

#include <cstddef>
#include <cerrno>
#include <cstring>

namespace vchip {

// The `length` bytes of the program's memory that the pointer at `offset` of `data` points to
// (a reference the caller drops with g_object_unref), or nullptr when the pointer is null or the
// memory cannot be read.
UMockdevIoctlData *resolve(UMockdevIoctlData *data, size_t offset, size_t length);

// An ioctl argument of type T: read it, let `work` change it and give the errno, write it back
// and complete the request.
template <typename T, typename Work>
void exchange(UMockdevIoctlClient *client, UMockdevIoctlData *arg, Work work) {
    UMockdevIoctlData *data = resolve(arg, 0, sizeof(T));
    if (data == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    T value;
    std::memcpy(&value, data->data, sizeof value);
    const int error = work(value);
    if (error == 0)
        std::memcpy(data->data, &value, sizeof value);
    g_object_unref(data);
    umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
}

} // namespace vchip
