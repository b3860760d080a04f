// SPDX-License-Identifier: MIT
// Where the kernel puts a USB device in sysfs and what it writes there: the host controller
// (a PCI function), its root hub "usbN", devices "N-P.P", their interfaces "N-P.P:C.I" with their
// endpoint directories, each with the attributes and uevent properties the kernel gives them.
// The texts are umockdev records (one paragraph a device).
#pragma once

#include <string>
#include <vector>

#include "testing/usb_descriptors.h"

namespace vchip {

// The PCI name of the host controller of `bus` ("0000:00:14.0" for bus 1).
std::string controller_name(int bus);
// "/devices/pci0000:00/0000:00:14.0" — sysfs paths here never carry the leading "/sys".
std::string controller_path(int bus);
// "usb1" for a root hub (no ports), "1-2.3" for a device at port 3 of the hub at port 2.
std::string device_name(int bus, const std::vector<uint8_t> &ports);
std::string device_path(int bus, const std::vector<uint8_t> &ports);
// "/dev/bus/usb/001/005"
std::string device_node(int bus, int address);
// "1", "2.3"; "0" for a root hub.
std::string devpath_attribute(const std::vector<uint8_t> &ports);

std::string controller_record(int bus);

// The USB device itself: uevent properties, the kernel's attributes, the descriptors file and
// the default endpoint; with `with_node` its usbfs device node.
std::string usb_device_record(const device_spec &spec, bool with_node);

struct interface_entry {
    std::string path;   // sysfs path of the interface
    std::string record; // its umockdev record
    std::string driver; // bound driver or empty
};
// One entry per interface, in its first alternate setting (the one the kernel selects);
// `drivers[number]` names the driver bound to interface `number` (missing or "" for none).
std::vector<interface_entry> usb_interface_entries(const device_spec &spec,
                                                   const std::vector<std::string> &drivers);

// The relative target of the "driver" link of the device at `path` to `/sys/bus/<bus>/drivers/<driver>`.
std::string driver_link_target(const std::string &path, const std::string &bus, const std::string &driver);

} // namespace vchip
