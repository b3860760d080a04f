// SPDX-License-Identifier: MIT
// Bytes as a hex dump: 16 a line, with their addresses and a column of printable characters.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zqtools {

// "00001000  de ad be ef 00 01 02 03  04 05 06 07 08 09 0a 0b  |................|\n" ...
std::string hex_dump(uint32_t address, std::span<const uint8_t> bytes);

} // namespace zqtools
