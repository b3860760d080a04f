// SPDX-License-Identifier: MIT
#include "device_access/bus_locations.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "device_access/sysfs_chips.h"

namespace device_access {
namespace {

struct usb_device_place {
    uint64_t key; // as the library computes it, for its list order
    uint8_t address;
    usb_path path;
    uint32_t vid_pid;
    std::optional<std::string> serial; // none when the device cannot be opened
};

// The device key as the library orders its list: the address in byte 0, the port numbers in
// bytes 1 to 6 and the bus number minus one in byte 7, so the bus decides the order first.
uint64_t library_key(uint8_t bus, uint8_t address, const std::vector<uint8_t> &ports) {
    uint64_t key = static_cast<uint64_t>(static_cast<uint8_t>(bus - 1)) << 56;
    for (size_t i = 0; i < std::min<size_t>(ports.size(), 6); ++i)
        key |= static_cast<uint64_t>(ports[i]) << (8 * (i + 1));
    return key | address;
}

// The library reads the serial number as UTF-16 and writes '?' for every unit beyond ASCII,
// 31 characters at most; the kernel's copy is UTF-8.
std::string as_library_text(const std::string &utf8) {
    std::string text;
    for (size_t i = 0; i < utf8.size() && text.size() < 31;) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            text += static_cast<char>(lead);
            ++i;
            continue;
        }
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        text += length == 4 ? "??" : "?"; // beyond the BMP: a surrogate pair
        i += length;
    }
    return text.substr(0, 31);
}

uint32_t vid_pid_of(const std::string &vendor_id, const std::string &product_id) {
    return static_cast<uint32_t>(std::strtoul(vendor_id.c_str(), nullptr, 16)) << 16 |
           static_cast<uint32_t>(std::strtoul(product_id.c_str(), nullptr, 16));
}

// Devices with the class codes and device release of a ZQ312, in the library's key order,
// as sysfs shows them.  A device this process may not open gets no serial number: the
// library cannot open it, so it is not on the library's list.
std::vector<usb_device_place> chip_like_devices(bool with_serials) {
    std::vector<usb_device_place> found;
    for (const sysfs_chip &chip : sysfs_chips()) {
        std::string ignored;
        const auto path = parse_usb_path(chip.name, &ignored);
        if (!path || chip.address < 1 || chip.address > 255)
            continue;
        usb_device_place place{};
        place.address = static_cast<uint8_t>(chip.address);
        if (path->ports.size() > 6)
            continue; // deeper than a device key reaches
        place.key = library_key(path->bus, place.address, path->ports);
        place.path = *path;
        place.vid_pid = vid_pid_of(chip.vendor_id, chip.product_id);
        if (with_serials && access(device_node(chip.bus, chip.address).c_str(), R_OK | W_OK) == 0)
            place.serial = as_library_text(chip.serial.value_or(""));
        found.push_back(std::move(place));
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.key < b.key; });
    return found;
}

} // namespace

std::vector<std::optional<usb_path>> locate_listed_chips(const std::vector<listed_identity> &listed) {
    std::vector<std::optional<usb_path>> paths(listed.size());
    if (listed.empty())
        return paths;
    // Entries and devices grouped by identity, each group in key order (the list's order).
    std::map<std::pair<uint32_t, std::string>, std::vector<size_t>> entries;
    for (size_t i = 0; i < listed.size(); ++i)
        entries[{listed[i].vid_pid, listed[i].serial}].push_back(i);
    std::map<std::pair<uint32_t, std::string>, std::vector<usb_path>> devices;
    for (const auto &device : chip_like_devices(true))
        if (device.serial) // the library lists only devices it could open
            devices[{device.vid_pid, *device.serial}].push_back(device.path);
    for (const auto &[identity, positions] : entries) {
        const auto match = devices.find(identity);
        if (match == devices.end() || match->second.size() != positions.size())
            continue; // cannot be told apart with certainty
        for (size_t n = 0; n < positions.size(); ++n)
            paths[positions[n]] = match->second[n];
    }
    return paths;
}

bool chip_at_path_is(const usb_path &path, const listed_identity &identity) {
    const auto device = sysfs_identity_of(format_usb_path(path));
    return device && vid_pid_of(device->vendor_id, device->product_id) == identity.vid_pid &&
           as_library_text(device->serial.value_or("")) == identity.serial;
}

std::optional<usb_path> locate_device_key(uint64_t key) {
    for (const auto &device : chip_like_devices(false))
        if (device.key == key)
            return device.path;
    return std::nullopt;
}

usb_path path_of_key(uint64_t key) {
    return usb_path{static_cast<uint8_t>((key >> 56) + 1), ports_of_key(key)};
}

std::vector<uint8_t> ports_of_key(uint64_t key) {
    std::vector<uint8_t> ports;
    for (int p = 1; p < 7; ++p) {
        const auto port = static_cast<uint8_t>(key >> (8 * p));
        if (port == 0)
            break;
        ports.push_back(port);
    }
    return ports;
}

} // namespace device_access
