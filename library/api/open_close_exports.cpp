// SPDX-License-Identifier: MIT
// ZQ_Create and ZQ_Close.
#include "include/zq312.h"
#include "library/api/export_frame.h"
#include "library/base/log.h"
#include "library/session/device_opening.h"
#include "library/session/session.h"

extern "C" {

// Opens a listed chip for the application and closes it again, both through the session. The null
// stored on failure is written outside with_session, so it also covers a call that never reached
// the opening code.
ZQ_API ZQ_STATUS ZQ_Create(const void *identifier, uint32_t flags, ZQ_HANDLE *out) {
    const ZQ_STATUS status = zq::with_session(
        __func__, [&](zq::session &s) { return zq::open_listed_chip(s, identifier, flags, out); });
    if (status != ZQ_SUCCESS && out != nullptr)
        *out = nullptr;
    return status;
}

ZQ_API ZQ_STATUS ZQ_Close(ZQ_HANDLE handle) {
    return zq::framed(__func__, [&]() -> ZQ_STATUS {
        zq::session *s = zq::obtain_session();
        if (s == nullptr)
            return zq::unavailable_session_status(ZQ_BAD_HANDLE);
        // The raw value goes straight to the session, without a pin; one it cannot close gives
        // ZQ_NO_SUCH_DEVICE, not ZQ_BAD_HANDLE.
        if (!s->close_handle(handle)) {
            zq::log_message(1, "Failed to close due to invalid device handle\r\n");
            return ZQ_NO_SUCH_DEVICE;
        }
        return ZQ_SUCCESS;
    });
}

} // extern "C"
