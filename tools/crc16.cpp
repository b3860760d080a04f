// SPDX-License-Identifier: MIT
#include "tools/crc16.h"

namespace zqtools {

// Mixes each byte into the top half of the register and shifts it through bit by bit; empty input
// gives 0xFFFF.
uint16_t crc16_ccitt(std::span<const uint8_t> bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc = static_cast<uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

} // namespace zqtools
