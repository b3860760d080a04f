// SPDX-License-Identifier: MIT
#include "library/session/sysfs_text.h"

#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace zq {
namespace {

// /sys/bus/usb/devices/<bus>-<port>.<port>...: the name the kernel gives a device below a root
// hub.  Empty for a root hub itself.
std::string device_directory(libusb_device *device) {
    uint8_t ports[7] = {};
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    if (depth <= 0)
        return {};
    std::string path = "/sys/bus/usb/devices/" + std::to_string(libusb_get_bus_number(device)) + "-";
    for (int i = 0; i < depth; ++i) {
        if (i > 0)
            path += '.';
        path += std::to_string(ports[i]);
    }
    return path;
}

// The whole file (a string descriptor holds at most 126 UTF-16 units: at most 378 bytes of
// UTF-8 and a newline); false when it cannot be opened or read.
bool read_file(const std::string &path, std::string *content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[512];
    bool ok = true;
    content->clear();
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content->append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ok = n == 0;
        break;
    }
    ::close(fd);
    return ok;
}

// How many UTF-16 code units the UTF-8 sequence starting with `lead` stood for in the device's
// string descriptor: two for a character beyond the basic plane, else one.
size_t utf16_units(unsigned char lead) {
    return lead >= 0xF0 ? 2 : 1;
}

// Bytes of the UTF-8 sequence that starts with `lead`.
size_t sequence_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1; // a stray continuation byte counts as one character
}

} // namespace

bool read_sysfs_text(libusb_device *device, const char *attribute, char *text, size_t size) {
    const std::string directory = device_directory(device);
    if (directory.empty())
        return false;
    std::string content;
    if (!read_file(directory + "/" + attribute, &content))
        return false;
    if (!content.empty() && content.back() == '\n')
        content.pop_back();
    std::memset(text, 0, size);
    size_t k = 0;
    for (size_t i = 0; i < content.size() && k + 1 < size;) {
        const auto lead = static_cast<unsigned char>(content[i]);
        if (lead == 0)
            break; // the kernel stops the string at a zero unit as well
        if (lead < 0x80) {
            text[k++] = static_cast<char>(lead);
            ++i;
            continue;
        }
        for (size_t unit = 0; unit < utf16_units(lead) && k + 1 < size; ++unit)
            text[k++] = '?';
        i += sequence_length(lead);
    }
    return true;
}

} // namespace zq
