// SPDX-License-Identifier: MIT
// Holder of one opened libusb device handle and the interfaces claimed through it.
#pragma once

#include <cstdint>
#include <set>

#include "include/zq312.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

namespace zq {

class usb_handle {
public:
    usb_handle() = default;
    ~usb_handle();
    usb_handle(const usb_handle &) = delete;
    usb_handle &operator=(const usb_handle &) = delete;

    // Clears the holder, then opens the device of `context`; logs a failure.  0 or libusb's
    // error (get() is null then).
    int open(libusb_context *context, libusb_device *device);
    libusb_device_handle *get() const { return handle_; }
    // The libusb context whose event handling serves the device.
    libusb_context *context() const { return context_; }

    // Gives up the libusb handle (the holder keeps its claimed set, so its destruction
    // neither releases nor closes anything).
    libusb_device_handle *release_ownership();
    const std::set<int> &claimed() const { return claimed_; }
    void adopt(libusb_device_handle *handle, libusb_context *context, const std::set<int> &claimed);

    // 0 when claimed now or before, else libusb's error (LIBUSB_ERROR_BUSY: another program
    // or handle holds it).
    int claim_interface(int number);
    void release_interfaces();

    // Every vendor request goes through here: 1000 ms, a short transfer is a failure.  ZQ_SUCCESS
    // or the status that names the failure (ZQ_IO_FAILED when no cause is known).
    ZQ_STATUS control_request(uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                              uint8_t *data, uint16_t length);
    int get_descriptor(uint8_t type, uint8_t index, uint8_t *buffer, uint16_t length);
    bool get_string(uint8_t index, uint8_t *buffer, int length);

private:
    libusb_device_handle *handle_ = nullptr;
    libusb_context *context_ = nullptr;
    std::set<int> claimed_;
};

inline constexpr unsigned control_timeout_ms = 1000;

} // namespace zq
