// A 4-byte interrupt IN transfer that its completion keeps resubmitting.  Destroying it
// cancels the transfer and waits until the completion has let go of it (it clears the
// transfer's user data when it stops resubmitting).
#pragma once

#include <cstdint>
#include <memory>

#include "library/device/usb_transfer.h"

struct libusb_device_handle;

namespace zq {

class interrupt_transfer : public usb_transfer {
public:
    static constexpr int length = 4;
    using completion = void (*)(libusb_transfer *);

    interrupt_transfer(libusb_device_handle *device, uint8_t endpoint, completion done, void *user_data);
    ~interrupt_transfer() override;

private:
    std::unique_ptr<uint8_t[]> buffer_;
};

} // namespace zq
