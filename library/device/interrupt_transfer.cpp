#include "library/device/interrupt_transfer.h"

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zq {

interrupt_transfer::interrupt_transfer(libusb_device_handle *device, uint8_t endpoint, completion done,
                                       void *user_data)
    : buffer_(new uint8_t[length]()) {
    if (transfer_ != nullptr)
        libusb_fill_interrupt_transfer(transfer_, device, endpoint, buffer_.get(), length, done, user_data, 0);
}

interrupt_transfer::~interrupt_transfer() {
    if (transfer_ == nullptr || !submitted_)
        return;
    // The completion clears the user data once it stops resubmitting.  The cancel is repeated
    // now and then: a completion that was already running when destruction began may have
    // submitted the transfer once more before it saw the closing flag.
    std::atomic_ref<void *> user_data(transfer_->user_data);
    for (unsigned spins = 0; user_data.load() != nullptr; ++spins) {
        if (spins % 1000 == 0)
            libusb_cancel_transfer(transfer_);
        std::this_thread::sleep_for(std::chrono::microseconds(1));
    }
}

} // namespace zq
