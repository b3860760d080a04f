// SPDX-License-Identifier: MIT
// Recognising a ZQ312 by its descriptors.
#pragma once

#include <cstdint>

struct libusb_device;
struct libusb_device_descriptor;
struct libusb_config_descriptor;

namespace zq {

inline constexpr uint8_t no_vendor_interface = 255;

// Position of the vendor interface in the configuration, or no_vendor_interface.  The device
// must carry the chip's class codes and bcdDevice 0x0001; video interfaces (one alternate
// setting each) are skipped, and the first other interface must be the vendor interface
// 0xFF/0x06/0x02 with three endpoints.  Any interface with other than one alternate setting
// ends the search without a result.
uint8_t find_vendor_interface(const libusb_device_descriptor &device, const libusb_config_descriptor *config);

// The device model's recognition predicate.
bool is_zq312_device(libusb_device *device);

} // namespace zq
