// SPDX-License-Identifier: MIT
#include "tools/hex_dump.h"

#include <cstdio>

namespace zqtools {

// Formats bytes as text by appending to a growing string, so empty input gives an empty string.
// The dump's addresses are cut to 32 bits and wrap to 0 after ffffffff.
std::string hex_dump(uint32_t address, std::span<const uint8_t> bytes) {
    std::string text;
    for (size_t line = 0; line < bytes.size(); line += 16) {
        char field[16];
        std::snprintf(field, sizeof field, "%08x ", static_cast<unsigned>(address + line));
        text += field;
        std::string printable;
        for (size_t i = 0; i < 16; ++i) {
            if (i == 8)
                text += ' ';
            // A short last line is padded with three blanks per absent byte, the width of " %02x",
            // so its printable column still lines up.
            if (line + i < bytes.size()) {
                const uint8_t b = bytes[line + i];
                std::snprintf(field, sizeof field, " %02x", b);
                text += field;
                printable += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
            } else {
                text += "   ";
            }
        }
        text += "  |" + printable + "|\n";
    }
    return text;
}

std::string hex_digits(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        // High nibble first: 0xDE gives "d", then "e".
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

} // namespace zqtools
