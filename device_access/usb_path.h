// SPDX-License-Identifier: MIT
// A chip's place on the USB bus as the kernel names it: "BUS-PORT[.PORT...]" (e.g. "1-2.3": bus
// 1, port 3 of the hub on root port 2), the same text as /sys/bus/usb/devices and lsusb -t use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace device_access {

struct usb_path {
    uint8_t bus = 0;
    std::vector<uint8_t> ports; // from the root hub down, 1 to 7 of them
    friend bool operator==(const usb_path &, const usb_path &) = default;
};

// Refuses (nullopt, reason in *error) anything but 1 to 255 for the bus and each port, and more
// than 7 ports.
std::optional<usb_path> parse_usb_path(std::string_view text, std::string *error);
std::string format_usb_path(const usb_path &path);

} // namespace device_access
