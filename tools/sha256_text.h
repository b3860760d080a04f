// SPDX-License-Identifier: MIT
// The SHA-256 of some bytes as 64 lower-case hex digits, as sha256sum prints it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zqtools {

std::string sha256_text(std::span<const uint8_t> bytes);

} // namespace zqtools
