// SPDX-License-Identifier: MIT
// The chip's notifications: 4 bytes on interrupt endpoint 0x86, passed to the application's
// notification callback on the event thread.
#include <libusb.h>

#include "library/base/log.h"
#include "library/device/dev_handle.h"
#include "library/device/interrupt_transfer.h"

namespace zq {

namespace {
constexpr uint8_t notification_endpoint = 0x86;
} // namespace

void dev_handle::start_notifications() {
    auto transfer = std::make_unique<interrupt_transfer>(usb_.get(), usb_.context(), notification_endpoint,
                                                         &notification_done, this);
    transfer->submit(); // without it the handle works, only without notifications
    notify_transfer_ = std::move(transfer);
}

void dev_handle::notification_done(libusb_transfer *transfer) {
    std::atomic_ref<void *> user_data(transfer->user_data);
    auto *self = static_cast<dev_handle *>(user_data.load());
    if (self == nullptr)
        return;
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED || self->closing_.load()) {
        user_data.store(nullptr); // ends the destruction's wait
        return;
    }
    if (transfer->actual_length != interrupt_transfer::length) {
        log_message(1, "Invalid ZQ312 notification length %d\r\n", transfer->actual_length);
    } else {
        const uint8_t *b = transfer->buffer;
        const uint32_t value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                               static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        if (value == chip_event_value) {
            const ZQ_NOTIFICATION_CALLBACK callback = self->notify_callback.load();
            if (callback != nullptr)
                callback(self->notify_context.load(), ZQ_NOTIFY_CHIP_EVENT, nullptr);
        } else {
            log_message(1, "Invalid ZQ312 notification value\r\n");
        }
    }
    if (libusb_submit_transfer(transfer) < 0)
        user_data.store(nullptr); // not in flight any more: nothing left to wait for
}

} // namespace zq
