// SPDX-License-Identifier: MIT
#include "library/session/device_opening.h"

#include <cstring>
#include <exception>
#include <memory>

#include "library/base/log.h"
#include "library/base/usb_status.h"
#include "library/device/dev_handle.h"
#include "library/pipes/transfer_params.h"
#include "library/session/session.h"

namespace zq {

namespace {

// Sets the found handle up with the transfer parameters and gives it to the session.
ZQ_STATUS set_up(session &s, std::unique_ptr<dev_handle> handle, ZQ_HANDLE *out) {
    transfer_table_copy table = copy_transfer_params();
    if (const ZQ_STATUS status = handle->init(table.entries.data()); status != ZQ_SUCCESS) {
        log_message(1, "ZQ_Create failed to open device\r\n");
        // The handle is destroyed here.  A cause the status names (the chip gone, busy, ...)
        // is reported as it is.
        return status_names_cause(status) ? status : ZQ_OPEN_FAILED;
    }
    *out = s.adopt_handle(handle.release());
    if (*out == nullptr)
        return ZQ_OPEN_FAILED;
    release_transfer_params(table.version);
    return ZQ_SUCCESS;
}

} // namespace

ZQ_STATUS open_listed_chip(session &s, const void *identifier, uint32_t flags, ZQ_HANDLE *out) {
    s.update_zqx_dev_lists();
    if (out == nullptr)
        return ZQ_BAD_HANDLE;
    *out = nullptr;
    std::unique_ptr<dev_handle> handle;
    int open_error = 0;
    if ((flags & ZQ_MATCH_INDEX) != 0) {
        // A position beyond 32 bits is refused, not cut down to another position.
        const uintptr_t position = reinterpret_cast<uintptr_t>(identifier);
        if (position > UINT32_MAX)
            return ZQ_BAD_ARGUMENT;
        handle.reset(s.open_by_index(static_cast<uint32_t>(position), &open_error));
    } else {
        if ((flags & (ZQ_MATCH_SERIAL | ZQ_MATCH_DESCRIPTION)) == 0)
            return ZQ_BAD_ARGUMENT;
        const char *text = static_cast<const char *>(identifier);
        const size_t length = text != nullptr ? strnlen(text, ZQ_MAX_MATCH_TEXT_LENGTH + 1) : 0;
        if (length == 0 || length > ZQ_MAX_MATCH_TEXT_LENGTH) {
            log_message(1, "String too long:%s\r\n", text != nullptr ? text : "");
            return ZQ_BAD_ARGUMENT;
        }
        handle.reset(s.open_by_text(text, (flags & ZQ_MATCH_SERIAL) != 0, &open_error));
    }
    if (!handle) {
        log_message(1, "ZQ_Create failed to find device\r\n");
        // Found but not opened for want of permission (or held elsewhere): say so.  A device
        // that left meanwhile is simply not there.
        const ZQ_STATUS why = open_error != 0 ? status_of_usb_error(open_error) : ZQ_NO_SUCH_DEVICE;
        return why == ZQ_NO_ACCESS || why == ZQ_DEVICE_BUSY ? why : ZQ_NO_SUCH_DEVICE;
    }
    try {
        return set_up(s, std::move(handle), out);
    } catch (const std::exception &e) {
        // Memory or threads ran out (the handle under construction is gone again).
        log_message(1, "ZQ_Create failed: %s\r\n", e.what());
        *out = nullptr;
        return ZQ_OPEN_FAILED;
    }
}

} // namespace zq
