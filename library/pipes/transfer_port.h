// SPDX-License-Identifier: MIT
// Where a pipe hands its transfers: in the library, libusb.  Completions come back through
// the transfer's callback, on the thread that handles libusb's events (never from inside
// submit or cancel).  A benchmark puts its own port in libusb's place to measure the pipe
// alone.
#pragma once

#include <cstdint>

struct libusb_device_handle;
struct libusb_transfer;

namespace zq {

class transfer_port {
public:
    virtual ~transfer_port() = default;
    // 0 or a libusb error code.
    virtual int submit(libusb_transfer *transfer) = 0;
    // Asks for an early completion (status cancelled); a transfer not in flight is left alone.
    virtual void cancel(libusb_transfer *transfer) = 0;
    // Clears a stalled endpoint's halt (CLEAR_FEATURE(ENDPOINT_HALT)); 0 or a libusb error code.
    virtual int clear_halt(libusb_device_handle *device, uint8_t endpoint) = 0;
};

// libusb_submit_transfer, libusb_cancel_transfer and libusb_clear_halt.
transfer_port &usb_transfer_port();

} // namespace zq
