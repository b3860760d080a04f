// SPDX-License-Identifier: MIT
#include "testing/ioctl_data.h"

#include <umockdev.h>

#include <cstdio>

namespace vchip {

// Wraps umockdev's resolve call: an error is printed to stderr, freed and turned into nullptr,
// while a null result without an error is passed on silently.
UMockdevIoctlData *resolve(UMockdevIoctlData *data, size_t offset, size_t length) {
    GError *error = nullptr;
    UMockdevIoctlData *r = umockdev_ioctl_data_resolve(data, offset, length, &error);
    if (error != nullptr) {
        std::fprintf(stderr, "vchip: cannot resolve ioctl data: %s\n", error->message);
        g_error_free(error);
        return nullptr;
    }
    return r;
}

} // namespace vchip
