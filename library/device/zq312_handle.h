// SPDX-License-Identifier: MIT
// The ZQ312 layer: initialisation (vendor interface or FIFO mode) and the chip's
// notifications on interrupt endpoint 0x86.
#pragma once

#include <atomic>
#include <memory>

#include "library/device/usb_transfer.h"
#include "library/device/zq313_handle.h"

struct libusb_transfer;

namespace zq {

class zq312_handle : public zq313_handle {
public:
    using zq313_handle::zq313_handle;
    ~zq312_handle() override;

    ZQ_STATUS init(ZQ_TRANSFER_PARAMS *table) override;
    uint16_t config_length() override { return 4064; }

    // Libusb completion of the notification transfer (event thread).
    static void notification_done(libusb_transfer *transfer);

    std::unique_ptr<usb_transfer> notify_transfer;

private:
    // The interface number of the vendor interface, 255 when there is none.
    uint8_t vendor_interface() const;
    void start_notifications();

    // Set when destruction begins: the completion stops resubmitting.
    std::atomic<bool> closing_{false};
};

// The 4 bytes of the only valid notification, as a little-endian word.
inline constexpr uint32_t chip_event_value = 0xDEADBEEF;

} // namespace zq
