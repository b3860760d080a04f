// SPDX-License-Identifier: MIT
// ZQ_Create and ZQ_Close.
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include "include/zq312.h"
#include "library/base/usb_status.h"
#include "library/device/dev_handle.h"
#include "library/pipes/transfer_params.h"
#include "library/base/log.h"
#include "library/session/session.h"

namespace {

ZQ_STATUS create(zq::session *s, const void *identifier, uint32_t flags, ZQ_HANDLE *out, bool &found) {
    s->update_zqx_dev_lists();
    if (out == nullptr)
        return ZQ_BAD_HANDLE;
    *out = nullptr;
    std::unique_ptr<zq::dev_handle> handle;
    int open_error = 0;
    if ((flags & ZQ_MATCH_INDEX) != 0) {
        // A position beyond 32 bits is refused, not cut down to another position.
        const uintptr_t position = reinterpret_cast<uintptr_t>(identifier);
        if (position > UINT32_MAX)
            return ZQ_BAD_ARGUMENT;
        handle.reset(s->open_by_index(static_cast<uint32_t>(position), &open_error));
    } else {
        if ((flags & (ZQ_MATCH_SERIAL | ZQ_MATCH_DESCRIPTION)) == 0)
            return ZQ_BAD_ARGUMENT;
        const char *text = static_cast<const char *>(identifier);
        const size_t length = text != nullptr ? strnlen(text, ZQ_MAX_MATCH_TEXT_LENGTH + 1) : 0;
        if (length == 0 || length > ZQ_MAX_MATCH_TEXT_LENGTH) {
            zq::log_message(1, "String too long:%s\r\n", text != nullptr ? text : "");
            return ZQ_BAD_ARGUMENT;
        }
        handle.reset(s->open_by_text(text, (flags & ZQ_MATCH_SERIAL) != 0, &open_error));
    }
    if (!handle) {
        zq::log_message(1, "ZQ_Create failed to find device\r\n");
        // Found but not opened for want of permission (or held elsewhere): say so.  A device
        // that left meanwhile is simply not there.
        const ZQ_STATUS why = open_error != 0 ? zq::status_of_usb_error(open_error) : ZQ_NO_SUCH_DEVICE;
        return why == ZQ_NO_ACCESS || why == ZQ_DEVICE_BUSY ? why : ZQ_NO_SUCH_DEVICE;
    }
    found = true;
    zq::transfer_table table = zq::take_transfer_params();
    if (const ZQ_STATUS status = handle->init(table.data()); status != ZQ_SUCCESS) {
        zq::log_message(1, "ZQ_Create failed to open device\r\n");
        // The handle is destroyed here.  A cause the status names (the chip gone, busy, ...)
        // is reported as it is.
        return zq::status_names_cause(status) ? status : ZQ_OPEN_FAILED;
    }
    *out = s->adopt_handle(handle.release());
    return *out != nullptr ? ZQ_SUCCESS : ZQ_OPEN_FAILED;
}

} // namespace

extern "C" {

ZQ_API ZQ_STATUS ZQ_Create(const void *identifier, uint32_t flags, ZQ_HANDLE *out) {
    zq::session *s = zq::obtain_session();
    if (s == nullptr) {
        if (zq::in_forked_child())
            return ZQ_FORKED_CHILD;
        zq::log_message(1, "%s: constructor failed.\n", "ZQ_Create");
        return ZQ_INTERNAL_FAILURE;
    }
    bool found = false;
    try {
        return create(s, identifier, flags, out, found);
    } catch (const std::exception &e) {
        // Memory or threads ran out (the handle under construction is gone again): a status,
        // never an exception through the C interface.
        zq::log_message(1, "ZQ_Create failed: %s\r\n", e.what());
        if (out != nullptr)
            *out = nullptr;
        return found ? ZQ_OPEN_FAILED : ZQ_INTERNAL_FAILURE;
    }
}

ZQ_API ZQ_STATUS ZQ_Close(ZQ_HANDLE handle) {
    zq::session *s = zq::obtain_session();
    if (s == nullptr)
        return zq::unavailable_session_status(ZQ_BAD_HANDLE);
    if (!s->close_handle(handle)) {
        zq::log_message(1, "Failed to close due to invalid device handle\r\n");
        return ZQ_NO_SUCH_DEVICE;
    }
    return ZQ_SUCCESS;
}

} // extern "C"
