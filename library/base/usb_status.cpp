// SPDX-License-Identifier: MIT
#include "library/base/usb_status.h"

#include <libusb.h>

namespace zq {

// Translates libusb's two result enumerations, request errors and transfer statuses, into the
// library's codes, and tells which codes name a cause.
ZQ_STATUS status_of_usb_error(int libusb_result, ZQ_STATUS fallback) {
    switch (libusb_result) {
    case LIBUSB_SUCCESS:
        return fallback; // a short transfer of no bytes
    case LIBUSB_ERROR_NO_DEVICE:
        return ZQ_DEVICE_GONE;
    case LIBUSB_ERROR_TIMEOUT:
        return ZQ_TIMED_OUT;
    case LIBUSB_ERROR_PIPE:
        return ZQ_STALLED;
    case LIBUSB_ERROR_BUSY:
        return ZQ_DEVICE_BUSY;
    case LIBUSB_ERROR_ACCESS:
        return ZQ_NO_ACCESS;
    // Positive byte counts land here too: 3 bytes moved where 4 were asked arrives as 3 and
    // becomes the fallback, not a success.
    default: // I/O, overflow, interrupted, out of memory, a short transfer, ...
        return fallback;
    }
}

ZQ_STATUS status_of_transfer(int transfer_status) {
    switch (transfer_status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return ZQ_SUCCESS;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return ZQ_TIMED_OUT;
    case LIBUSB_TRANSFER_CANCELLED:
        return ZQ_ABORTED;
    case LIBUSB_TRANSFER_STALL:
        return ZQ_STALLED;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return ZQ_DEVICE_GONE;
    default: // error, overflow
        return ZQ_IO_FAILED;
    }
}

// The five codes listed are exactly those the request mapping above gives for a specific libusb
// error, so a new case there needs one here as well. ZQ_ABORTED and ZQ_IO_FAILED answer false.
bool status_names_cause(ZQ_STATUS status) {
    switch (status) {
    case ZQ_DEVICE_GONE:
    case ZQ_TIMED_OUT:
    case ZQ_STALLED:
    case ZQ_DEVICE_BUSY:
    case ZQ_NO_ACCESS:
        return true;
    default:
        return false;
    }
}

} // namespace zq
