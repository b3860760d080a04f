// SPDX-License-Identifier: MIT
#include "library/device/zq312_handle.h"

#include <libusb.h>

#include "library/device/interrupt_transfer.h"
#include "library/base/log.h"
#include "library/base/recognition.h"

namespace zq {

namespace {
constexpr uint8_t notification_endpoint = 0x86;
} // namespace

zq312_handle::~zq312_handle() {
    // Set before the reset, so that a completion running meanwhile stops instead of resubmitting.
    // Both steps belong in this destructor: the completion uses this object's members, which must
    // outlive it.
    closing_.store(true);
    notify_transfer.reset(); // cancels and waits for the completion to let go
}

uint8_t zq312_handle::vendor_interface() const {
    libusb_device_descriptor desc{};
    if (!device_descriptor(&desc))
        return no_vendor_interface;
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(usb_.get()), &config) != 0)
        return no_vendor_interface;
    const uint8_t v = find_vendor_interface(desc, config);
    // The configuration is libusb's allocation and is freed here; the interface number was copied
    // out before.
    libusb_free_config_descriptor(config);
    return v;
}

ZQ_STATUS zq312_handle::init(ZQ_TRANSFER_PARAMS *table) {
    const uint8_t v = vendor_interface();
    // Only the first record selects the mode. In FIFO mode a missing vendor interface (255) is
    // skipped by init_fifo_mode(); otherwise claim_for_open() receives that value and its status
    // decides.
    if (table[0].fifo_mode != 0) {
        if (const ZQ_STATUS status = init_fifo_mode(table, v); status != ZQ_SUCCESS)
            return status;
    } else if (const ZQ_STATUS status = claim_for_open(v, true); status != ZQ_SUCCESS) {
        return status;
    }
    // Comes last because an interface must be claimed before its endpoints are used; a failed
    // start returns earlier and leaves no transfer behind.
    start_notifications();
    return ZQ_SUCCESS;
}

void zq312_handle::start_notifications() {
    auto transfer = std::make_unique<interrupt_transfer>(usb_.get(), usb_.context(), notification_endpoint,
                                                         &notification_done, this);
    // The completion may run on the event thread before the next line stores the object; it works
    // from its transfer argument and never reads notify_transfer.
    transfer->submit(); // without it the handle works, only without notifications
    notify_transfer = std::move(transfer);
}

void zq312_handle::notification_done(libusb_transfer *transfer) {
    // libusb's field is a plain pointer, but another thread may be waiting for it to become null,
    // so it is accessed atomically.
    std::atomic_ref<void *> user_data(transfer->user_data);
    auto *self = static_cast<zq312_handle *>(user_data.load());
    if (self == nullptr)
        return;
    // Any status other than completed, a cancellation included, ends the notifications for good;
    // nothing here restarts them.
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED || self->closing_.load()) {
        user_data.store(nullptr); // ends the destruction's wait
        return;
    }
    // A wrong length or value is only logged: control still reaches the resubmission below, so one
    // bad packet does not stop later ones.
    if (transfer->actual_length != interrupt_transfer::length) {
        log_message(1, "Invalid ZQ312 notification length %d\r\n", transfer->actual_length);
    } else {
        const uint8_t *b = transfer->buffer;
        // Bytes EF BE AD DE give 0xDEADBEEF. The casts keep the shift by 24 out of signed int,
        // which a top byte of DE would overflow.
        const uint32_t value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        if (value == chip_event_value) {
            // Loaded once, so the pointer tested is the one called even if it is changed
            // meanwhile.
            const ZQ_NOTIFICATION_CALLBACK callback = self->notify_callback.load();
            if (callback != nullptr)
                callback(self->notify_context.load(), ZQ_NOTIFY_CHIP_EVENT, nullptr);
        } else {
            log_message(1, "Invalid ZQ312 notification value\r\n");
        }
    }
    // Resubmitted only after the callback has returned, so the buffer is not refilled while it is
    // being read.
    if (libusb_submit_transfer(transfer) < 0)
        user_data.store(nullptr); // not in flight any more: nothing left to wait for
}

} // namespace zq
