// SPDX-License-Identifier: MIT
// Owner of one libusb transfer, allocated when the object is built and freed with it.
#pragma once

struct libusb_transfer;

namespace zq {

class usb_transfer {
public:
    usb_transfer();
    virtual ~usb_transfer();
    usb_transfer(const usb_transfer &) = delete;
    usb_transfer &operator=(const usb_transfer &) = delete;

    libusb_transfer *get() const { return transfer_; }
    // Submits the transfer; remembers whether this (first) submission succeeded.
    bool submit();
    bool submitted() const { return submitted_; }

protected:
    libusb_transfer *transfer_;
    bool submitted_ = false;
};

} // namespace zq
