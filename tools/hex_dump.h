// SPDX-License-Identifier: MIT
// Bytes as hex text: a dump of 16 a line, with their addresses and a column of printable
// characters, or plain digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zqtools {

// "00001000  de ad be ef 00 01 02 03  04 05 06 07 08 09 0a 0b  |................|\n" ...
std::string hex_dump(uint32_t address, std::span<const uint8_t> bytes);

// Two lower-case hex digits a byte, nothing between them: "deadbeef" (as --hex takes them).
std::string hex_digits(std::span<const uint8_t> bytes);

} // namespace zqtools
