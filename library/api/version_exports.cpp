// SPDX-License-Identifier: MIT
// The two version queries.
#include <libusb.h>

#include <cstdio>

#include "include/zq312.h"

namespace {

// Reports the version of the libusb in use and the driver version held in this text. Both are
// packed alike: major in the top byte, minor in the next, the last part in the low 16 bits.
constexpr const char *driver_version_text = "0.5.29";

} // namespace

extern "C" {

ZQ_API ZQ_STATUS ZQ_GetLibraryVersion(uint32_t *version) {
    if (version == nullptr)
        return ZQ_BAD_ARGUMENT;
    const libusb_version *v = libusb_get_version();
    *version = static_cast<uint32_t>(v->major) << 24 | static_cast<uint32_t>(v->minor) << 16 | v->micro;
    return ZQ_SUCCESS;
}

ZQ_API ZQ_STATUS ZQ_GetDriverVersion(ZQ_HANDLE, uint32_t *version) {
    if (version == nullptr)
        return ZQ_BAD_ARGUMENT;
    unsigned major = 0, minor = 0, patch = 0;
    // "0.5.29" becomes 0x0005001D.
    std::sscanf(driver_version_text, "%u.%u.%u", &major, &minor, &patch);
    *version = major << 24 | minor << 16 | patch;
    return ZQ_SUCCESS;
}

} // extern "C"
