// SPDX-License-Identifier: MIT
#include "library/session/string_reader.h"

#include <libusb.h>

#include <cstring>

#include "library/session/sysfs_text.h"

namespace zq {

// Turns a string descriptor into bounded, zero-filled text, trying sysfs first and the device
// second. language() notes that it has asked before it sends the request, so a failed request is
// not repeated and later device reads end early.
std::optional<uint16_t> string_reader::language() {
    if (!language_asked_) {
        language_asked_ = true;
        // The first entry of the language list: a 4-byte reply, as libusb's own text reader asks.
        unsigned char head[4] = {};
        const int r = libusb_get_string_descriptor(handle_, 0, 0, head, sizeof head);
        // The two header bytes are followed by the id, low byte first: 09 04 gives 0x0409.
        if (r == static_cast<int>(sizeof head) && head[0] >= 4 && head[1] == LIBUSB_DT_STRING)
            language_ = static_cast<uint16_t>(head[2] | head[3] << 8);
    }
    return language_;
}

void string_reader::read(uint8_t index, const char *sysfs_attribute, char *text, size_t size) {
    std::memset(text, 0, size);
    // Descriptor 0 is the language list, so index 0 means that the device has no such text.
    if (index == 0 || size == 0)
        return;
    if (read_sysfs_text(libusb_get_device(handle_), sysfs_attribute, text, size))
        return;
    const std::optional<uint16_t> lang = language();
    if (!lang)
        return;
    unsigned char reply[255] = {};
    const int r = libusb_get_string_descriptor(handle_, index, *lang, reply, sizeof reply);
    if (r <= 1 || reply[0] > r || reply[1] != LIBUSB_DT_STRING)
        return;
    const size_t units = reply[0] <= 2 ? 0 : (reply[0] - 1u) / 2;
    for (size_t k = 0; k < units && k + 1 < size; ++k) {
        const unsigned unit = reply[2 + 2 * k] | reply[3 + 2 * k] << 8;
        text[k] = unit >= 0x80 ? '?' : static_cast<char>(unit);
    }
}

} // namespace zq
