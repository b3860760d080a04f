// SPDX-License-Identifier: MIT
// CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, no reflection, no final XOR):
// the check value zq312ctl prints for chip memory it reads and compares for memory it writes.
#pragma once

#include <cstdint>
#include <span>

namespace zqtools {

uint16_t crc16_ccitt(std::span<const uint8_t> bytes);

} // namespace zqtools
