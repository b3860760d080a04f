#include "tools/bus_locations.h"

#include <libusb.h>

#include <algorithm>
#include <map>

namespace zqtools {
namespace {

struct usb_device_place {
    uint64_t key; // as the library computes it, for its list order
    uint8_t address;
    usb_path path;
    uint32_t vid_pid;
    std::optional<std::string> serial; // none when the device cannot be opened
};

// The device key exactly as the library computes it: the address, and the port numbers that
// libusb_get_port_numbers writes into the seven bytes above it.
uint64_t library_key(libusb_device *device) {
    uint8_t bytes[8] = {};
    bytes[0] = libusb_get_device_address(device);
    (void)libusb_get_port_numbers(device, bytes + 1, 7);
    uint64_t key = 0;
    for (int i = 7; i >= 0; --i)
        key = key << 8 | bytes[i];
    return key;
}

std::optional<std::string> serial_of(libusb_device *device, uint8_t index) {
    libusb_device_handle *handle = nullptr;
    if (libusb_open(device, &handle) != 0)
        return std::nullopt;
    unsigned char text[32] = {};
    const int length = index == 0 ? 0 : libusb_get_string_descriptor_ascii(handle, index, text, sizeof text - 1);
    libusb_close(handle);
    return std::string(reinterpret_cast<char *>(text), length > 0 ? static_cast<size_t>(length) : 0);
}

// Devices with the class codes and device release of a ZQ312, in the library's key order.
std::vector<usb_device_place> chip_like_devices(bool with_serials) {
    std::vector<usb_device_place> found;
    libusb_context *context = nullptr;
    if (libusb_init(&context) != 0)
        return found;
    libusb_device **devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(devices[i], &d) != 0)
            continue;
        if (d.bDeviceClass != 0xEF || d.bDeviceSubClass != 0x02 || d.bDeviceProtocol != 0x01 || d.bcdDevice != 0x0001)
            continue;
        uint8_t ports[7] = {};
        const int depth = libusb_get_port_numbers(devices[i], ports, 7);
        if (depth <= 0)
            continue;
        usb_device_place place{};
        place.key = library_key(devices[i]);
        place.address = libusb_get_device_address(devices[i]);
        place.path.bus = libusb_get_bus_number(devices[i]);
        place.path.ports.assign(ports, ports + depth);
        place.vid_pid = static_cast<uint32_t>(d.idVendor) << 16 | d.idProduct;
        if (with_serials)
            place.serial = serial_of(devices[i], d.iSerialNumber);
        found.push_back(std::move(place));
    }
    if (count >= 0)
        libusb_free_device_list(devices, 1);
    libusb_exit(context);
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
    for (auto &device : chip_like_devices(true))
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

std::optional<usb_path> locate_device_key(uint64_t key) {
    const auto ports = ports_of_key(key);
    for (const auto &device : chip_like_devices(false))
        if (device.address == static_cast<uint8_t>(key) && device.path.ports == ports)
            return device.path;
    return std::nullopt;
}

std::vector<uint8_t> ports_of_key(uint64_t key) {
    std::vector<uint8_t> ports;
    for (int p = 1; p < 8; ++p) {
        const auto port = static_cast<uint8_t>(key >> (8 * p));
        if (port == 0)
            break;
        ports.push_back(port);
    }
    return ports;
}

} // namespace zqtools
