// SPDX-License-Identifier: MIT
#include "library/pipes/transfer_port.h"

#include <libusb.h>

namespace zq {
namespace {

// Passes a pipe's submissions, cancellations and halt clearing straight on to libusb, through one
// stateless port shared by all callers.
class usb_port final : public transfer_port {
public:
    int submit(libusb_transfer *transfer) override { return libusb_submit_transfer(transfer); }
    void cancel(libusb_transfer *transfer) override { (void)libusb_cancel_transfer(transfer); }
    int clear_halt(libusb_device_handle *device, uint8_t endpoint) override {
        return libusb_clear_halt(device, endpoint);
    }
};

} // namespace

transfer_port &usb_transfer_port() {
    // Built on the first call; C++ makes that initialisation thread-safe.
    static usb_port port;
    return port;
}

} // namespace zq
