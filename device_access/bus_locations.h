// SPDX-License-Identifier: MIT
// Where the chips of the library's list sit on the USB bus.  The library reports each chip's
// ids and texts but not its bus and ports; sysfs shows those for every device.  A chip is
// matched to its USB device by vendor/product id and serial number; chips that share both are
// told apart by the library's list order, the order of their device keys (address in byte 0,
// port numbers in bytes 1 to 6, bus number minus one in byte 7).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_access/usb_path.h"

namespace device_access {

struct listed_identity {
    uint32_t vid_pid;
    std::string serial;
};

// The path of each listed chip, in list order; none where no USB device matches the entry.
// The places come from sysfs: finding them asks the chips for nothing.
std::vector<std::optional<usb_path>> locate_listed_chips(const std::vector<listed_identity> &listed);

// Whether the device at `path` has this identity (as the library's list shows it); asks the chip
// nothing.
bool chip_at_path_is(const usb_path &path, const listed_identity &identity);

// The path of the device with this device key (as the hotplug callback reports it), while it is
// on the bus.
std::optional<usb_path> locate_device_key(uint64_t key);

// The ports a device key names: bytes 1 to 6, up to the first 0 byte.
std::vector<uint8_t> ports_of_key(uint64_t key);

// The place a device key names: the bus from byte 7 (bus number minus one), the ports from
// bytes 1 to 6.  Asks nobody; the device may have left.
usb_path path_of_key(uint64_t key);

} // namespace device_access
