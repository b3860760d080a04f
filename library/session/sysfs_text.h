// SPDX-License-Identifier: MIT
// The texts the kernel read from a USB device when it was enumerated (its `serial`, `product`
// and `manufacturer` files in sysfs), so that listing a device need not ask the device again.
#pragma once

#include <cstddef>

struct libusb_device;

namespace zq {

// Fills `text` (`size` bytes) with the device's sysfs attribute `attribute` in the form the
// string reader gives a string descriptor: at most size - 1 characters, '?' for each UTF-16
// code unit outside ASCII, then zeros.  False, with `text` untouched, when sysfs has no such
// file for the device (the kernel could not read the string, or the system keeps no sysfs).
bool read_sysfs_text(libusb_device *device, const char *attribute, char *text, size_t size);

} // namespace zq
