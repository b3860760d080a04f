// SPDX-License-Identifier: MIT
// The ZQ312-like USB devices as the kernel lists them in sysfs (/sys/bus/usb/devices): their
// places, ids and serial numbers.  Reading them asks the chips for nothing; the kernel read
// the descriptors and the serial number when the device arrived.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace device_access {

struct sysfs_chip {
    std::string dir;                   // /sys/bus/usb/devices/1-2
    std::string name;                  // 1-2
    int bus = 0;                       // busnum
    int address = 0;                   // devnum
    std::string vendor_id;             // "1209", as sysfs shows it
    std::string product_id;            // "3124"
    std::optional<std::string> serial; // the serial attribute; none when the device has none
};

// Devices with the class codes and device release the library recognises, in directory order.
std::vector<sysfs_chip> sysfs_chips(const std::string &sysfs_root = "/sys/bus/usb/devices");

// The ids and serial number of the device named `name` ("1-2"), as sysfs shows them; none
// when no device has that name.  Three attributes are read: nothing says it is a ZQ312.
struct sysfs_identity {
    std::string vendor_id;
    std::string product_id;
    std::optional<std::string> serial;
};
std::optional<sysfs_identity> sysfs_identity_of(const std::string &name,
                                                const std::string &sysfs_root = "/sys/bus/usb/devices");

// The usbfs node of a device: /dev/bus/usb/BBB/DDD.
std::string device_node(int bus, int address);

} // namespace device_access
