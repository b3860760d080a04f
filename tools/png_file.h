// SPDX-License-Identifier: MIT
// Writing an RGB image (24 bits a pixel, rows of width × 3 bytes) as a PNG file through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zqtools {

// False, with the reason in *error, when the file cannot be written; a file left half written
// is removed.
bool write_png(const std::string &path, uint32_t width, uint32_t height, const std::vector<uint8_t> &rgb,
               std::string *error);

} // namespace zqtools
