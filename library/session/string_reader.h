// SPDX-License-Identifier: MIT
// Reads a device's string descriptors as ASCII texts for its device record.  A text the kernel
// kept in sysfs when it enumerated the device is taken from there, without a request to the
// device; only a text sysfs lacks is read from the device.  The language list is asked for
// once per reader, by the first text read from the device; every text after that is read in
// the same language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct libusb_device_handle;

namespace zq {

class string_reader {
public:
    explicit string_reader(libusb_device_handle *handle) : handle_(handle) {}

    // Fills `text` (`size` bytes) with string `index` as ASCII: at most size - 1 characters,
    // '?' for each character outside ASCII, then zeros.  The device's sysfs file
    // `sysfs_attribute` ("serial", "product") answers when it is there.  Index 0, a failed
    // read or a reply that is not a string descriptor leaves it all zero.
    void read(uint8_t index, const char *sysfs_attribute, char *text, size_t size);

private:
    std::optional<uint16_t> language();

    libusb_device_handle *handle_;
    bool language_asked_ = false;
    std::optional<uint16_t> language_;
};

} // namespace zq
