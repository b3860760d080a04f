// SPDX-License-Identifier: MIT
#include "library/device/usb_handle.h"

#include <libusb.h>

#include "library/base/usb_status.h"
#include "library/base/log.h"

namespace zq {

// After release_ownership() handle_ is null, so the libusb handle given away is neither released
// nor closed here.
usb_handle::~usb_handle() {
    if (handle_ != nullptr) {
        // Interfaces are released through the open handle, so this has to come before the close.
        release_interfaces();
        libusb_close(handle_);
    }
    claimed_.clear();
}

int usb_handle::open(libusb_context *context, libusb_device *device) {
    if (handle_ != nullptr) {
        release_interfaces();
        libusb_close(handle_);
        handle_ = nullptr;
    }
    // Also needed when handle_ was already null: release_ownership() leaves the old numbers in the
    // set, and claim_interface() would then report them as claimed on the new handle without
    // asking libusb.
    claimed_.clear();
    context_ = context;
    const int r = libusb_open(device, &handle_);
    if (r != 0) {
        handle_ = nullptr;
        // Zeroed first, so the log shows 0000:0000 if the descriptor cannot be read either.
        libusb_device_descriptor desc{};
        libusb_get_device_descriptor(device, &desc);
        log_message(1, "Failed to open device %04X:%04X, reason:%s\r\n", desc.idVendor, desc.idProduct,
                    libusb_error_name(r));
    }
    return r;
}

// The caller has to close the returned handle or pass it to adopt() on another holder; claimed()
// still lists what was claimed through it.
libusb_device_handle *usb_handle::release_ownership() {
    libusb_device_handle *h = handle_;
    handle_ = nullptr;
    return h;
}

// Overwrites the three fields without releasing or closing what they held, so call it on a holder
// that has no open handle. From here on this holder releases the listed interfaces and closes the
// handle.
void usb_handle::adopt(libusb_device_handle *handle, libusb_context *context, const std::set<int> &claimed) {
    handle_ = handle;
    context_ = context;
    claimed_ = claimed;
}

int usb_handle::claim_interface(int number) {
    if (claimed_.count(number) != 0)
        return 0;
    const int r = handle_ != nullptr ? libusb_claim_interface(handle_, number) : LIBUSB_ERROR_NO_DEVICE;
    if (r == 0)
        claimed_.insert(number);
    return r;
}

void usb_handle::release_interfaces() {
    // With no handle only the set is emptied; interfaces claimed through a handle given away stay
    // claimed.
    if (handle_ != nullptr)
        for (int number : claimed_)
            libusb_release_interface(handle_, number);
    claimed_.clear();
}

ZQ_STATUS usb_handle::control_request(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                                      uint8_t *data, uint16_t length) {
    const int r = handle_ != nullptr ? libusb_control_transfer(handle_, request_type, request, value, index,
                                                               data, length, control_timeout_ms)
                                     : LIBUSB_ERROR_NO_DEVICE;
    // On success libusb returns the byte count, so a request for 44 bytes that yields 28 fails,
    // while one without data succeeds with 0.
    if (r == length)
        return ZQ_SUCCESS;
    log_message(1, "Ctrl transfer req_type:%02X req:%02X value:%04X index:%04X len:%d error:%s\r\n",
                request_type, request, value, index, length, libusb_error_name(r));
    return status_of_usb_error(r); // a short transfer (r >= 0) is ZQ_IO_FAILED
}

int usb_handle::get_descriptor(uint8_t type, uint8_t index, uint8_t *buffer, uint16_t length) {
    if (handle_ == nullptr)
        return LIBUSB_ERROR_NO_DEVICE;
    // The descriptor type goes in the high byte of wValue and the index in the low one: type 3,
    // index 2 gives 0x0302. Unlike control_request(), a short answer is not an error here; the
    // caller gets the count.
    return libusb_control_transfer(handle_, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                   static_cast<uint16_t>(type << 8 | index), 0, buffer, length,
                                   control_timeout_ms);
}

bool usb_handle::get_string(uint8_t index, uint8_t *buffer, int length) {
    if (length <= 0)
        return false;
    // Needs the room of at least one byte checked above; without a handle the caller is left with
    // an empty string.
    buffer[0] = 0;
    if (handle_ == nullptr)
        return false;
    return libusb_get_string_descriptor_ascii(handle_, index, buffer, length) >= 0;
}

} // namespace zq
