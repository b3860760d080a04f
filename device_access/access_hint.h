// SPDX-License-Identifier: MIT
// Explains why a ZQ312 on the bus could not be opened: which device node the user cannot
// open and which udev rule gives access.
#pragma once

#include <string>
#include <vector>

namespace device_access {

struct inaccessible_chip {
    std::string sysfs_dir;   // /sys/bus/usb/devices/1-2
    std::string device_node; // /dev/bus/usb/001/005
    std::string vendor_id;   // "1209", as sysfs shows it
    std::string product_id;  // "3124"
};

// Chips (by the class codes and bcdDevice the library recognises) whose device node this
// process may not open for reading and writing.
std::vector<inaccessible_chip>
find_inaccessible_chips(const std::string &sysfs_root = "/sys/bus/usb/devices");

// One line per chip, naming the node and the rule to install: the packaged rule for the
// project's ids (1209:3124), a local rule with the chip's own ids otherwise.
std::string access_hint(const std::vector<inaccessible_chip> &chips);

} // namespace device_access
