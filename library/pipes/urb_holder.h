// SPDX-License-Identifier: MIT
// Owner of one libusb transfer (an "URB" in the pipe's messages).
#pragma once

#include <libusb.h>

namespace zq {

class urb_holder {
public:
    urb_holder() : transfer_(libusb_alloc_transfer(0)) {}
    ~urb_holder() {
        if (transfer_ != nullptr)
            libusb_free_transfer(transfer_);
    }
    urb_holder(const urb_holder &) = delete;
    urb_holder &operator=(const urb_holder &) = delete;

    libusb_transfer *get() const { return transfer_; }
    // Gives the transfer up without freeing it (libusb still owns it).
    void abandon() { transfer_ = nullptr; }

private:
    libusb_transfer *transfer_;
};

} // namespace zq
