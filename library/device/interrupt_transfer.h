// SPDX-License-Identifier: MIT
// A 4-byte interrupt IN transfer that its completion keeps resubmitting.  Destroying it
// cancels the transfer and waits until the completion has let go of it (it clears the
// transfer's user data when it stops resubmitting).
#pragma once

#include <cstdint>
#include <memory>

#include "library/device/usb_transfer.h"

struct libusb_context;
struct libusb_device_handle;

namespace zq {

class interrupt_transfer : public usb_transfer {
public:
    static constexpr int length = 4;
    using completion = void (*)(libusb_transfer *);

    // `context` is the device's libusb context, whose event handling delivers the completion.
    interrupt_transfer(libusb_device_handle *device, libusb_context *context, uint8_t endpoint,
                       completion done, void *user_data);
    ~interrupt_transfer() override;

private:
    libusb_context *context_;
    std::unique_ptr<uint8_t[]> buffer_;
};

} // namespace zq
