// SPDX-License-Identifier: MIT
// The chip's firmware version, read from the revision text in the head of its record.
#pragma once

#include <cstdint>

namespace zq {

// The version word of a revision text "major.minor.patch-...": major in the top byte, minor
// in the byte below, patch in the low 16 bits.  False when the 16 bytes hold no '-'.  Numbers
// missing before the '-' count as 0.
bool parse_firmware_version(const uint8_t *revision, uint32_t *version);

} // namespace zq
