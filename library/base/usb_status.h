// SPDX-License-Identifier: MIT
// The one place where libusb's answers become the library's status codes.  A failure keeps its
// reason: the chip gone, a time-out, a stall, an interface held by another program, no
// permission.  Any other failure becomes the caller's fallback code (ZQ_IO_FAILED for most
// requests).  Depends on nothing of the library but its public header.
#pragma once

#include "include/zq312.h"

namespace zq {

// A libusb error code (negative), or the byte count of a control transfer that moved fewer
// bytes than asked (zero or positive, a failure all the same).
ZQ_STATUS status_of_usb_error(int libusb_result, ZQ_STATUS fallback = ZQ_IO_FAILED);

// The status of a finished transfer (enum libusb_transfer_status): ZQ_SUCCESS when it completed.
ZQ_STATUS status_of_transfer(int transfer_status);

// True for the failures that name their cause; the others are told apart only by the log.
bool status_names_cause(ZQ_STATUS status);

} // namespace zq
