// SPDX-License-Identifier: MIT
#include "library/device/usb_transfer.h"

#include <libusb.h>

namespace zq {

usb_transfer::usb_transfer() : transfer_(libusb_alloc_transfer(0)) {}

usb_transfer::~usb_transfer() {
    // A transfer must not be freed while in flight, so a derived class ends it in its own
    // destructor, which runs first.
    if (transfer_ != nullptr)
        libusb_free_transfer(transfer_);
}

bool usb_transfer::submit() {
    submitted_ = transfer_ != nullptr && libusb_submit_transfer(transfer_) >= 0;
    return submitted_;
}

} // namespace zq
