// SPDX-License-Identifier: MIT
// Whether a program holds a chip: a program that claims an interface through usbfs (libusb does)
// binds it to the kernel's "usbfs" driver, which sysfs shows as the interface's driver link.
#pragma once

#include "device_access/sysfs_chips.h"

namespace device_access {

// True when an interface of the chip with class 0xFF (the vendor interface, which the zq312
// library claims) is bound to usbfs.
bool vendor_interface_claimed(const sysfs_chip &chip);

} // namespace device_access
