// SPDX-License-Identifier: MIT
#include "library/device/interrupt_transfer.h"

#include <libusb.h>

#include <atomic>

#include "library/device/completion_wait.h"

namespace zq {

interrupt_transfer::interrupt_transfer(libusb_device_handle *device, libusb_context *context,
                                       uint8_t endpoint, completion done, void *user_data)
    : context_(context), buffer_(new uint8_t[length]()) {
    if (transfer_ != nullptr)
        libusb_fill_interrupt_transfer(transfer_, device, endpoint, buffer_.get(), length, done, user_data,
                                       0);
}

interrupt_transfer::~interrupt_transfer() {
    if (transfer_ == nullptr || !submitted_)
        return;
    // The completion clears the user data once it stops resubmitting.  The cancel is repeated
    // now and then: a completion that was already running when destruction began may have
    // submitted the transfer once more before it saw the closing flag.
    std::atomic_ref<void *> user_data(transfer_->user_data);
    wait_for_completion(
        context_, [&user_data] { return user_data.load() == nullptr; },
        [this] { libusb_cancel_transfer(transfer_); });
}

} // namespace zq
