// SPDX-License-Identifier: MIT
// The picture a virtual camera sends: eight colour bars that move to the left by a step each
// frame, so a viewer shows motion and consecutive frames differ.
#pragma once

#include <cstdint>

#include "testing/video_pixel_format.h"

namespace vchip {

// Fills `image` (geometry.sizeimage bytes) with frame number `sequence` of the pattern.  YUV
// 4:2:2, greyscale and 4:2:0 planar formats get real colours; other formats carry the bars'
// brightness in every byte.
void fill_test_pattern(const frame_geometry &geometry, uint32_t sequence, uint8_t *image);

} // namespace vchip
