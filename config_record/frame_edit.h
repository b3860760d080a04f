// SPDX-License-Identifier: MIT
// One frame section (a channel's format and frame sizes at one bus speed) as a frame page shows
// it, and the way back into the record.
//
// The page shows every cell as the record holds it: a zero width, height or pixel clock and a
// zero frame interval show as an empty cell, so a load never leaves text of an earlier record
// behind. The FPS cell shows the frame rate with as many decimals as its interval needs
// (frame_rate.h). Applying writes only the cells and header fields whose text differs from the
// record's own view, so an untouched cell keeps its exact stored value. A frame row is one unit:
// a row that is changed must end up with all four values (FPS above 0) or with none of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config_record/field_checks.h"
#include "config_record/layout.h"
#include "config_record/record.h"

namespace zq::record {

enum class FrameField : int {
    kFormat,
    kBitsPerPixel,
    kColorPrimaries,
    kTransferCharacteristics,
    kMatrixCoefficients,
    kCell, // row and column: 0 width, 1 height, 2 pixel clock, 3 FPS
};

inline constexpr int kFrameCellColumns = 4;

using FrameCells = std::array<std::string, kFrameCellColumns>;

struct FrameSectionView {
    int format_index = 0; // index into FormatTable; -1 for a FourCC it does not hold
    std::string bits_per_pixel = "16";
    int color_primaries = 1; // list indices; -1 for a code the list does not hold
    int transfer_characteristics = 1;
    int matrix_coefficients = 4;
    std::vector<FrameCells> rows;
    friend bool operator==(const FrameSectionView &, const FrameSectionView &) = default;
};

FrameSectionView ViewFrameSection(const ConfigRecord &record, int channel, Speed speed);
// Every problem of the shown section (empty when it was applied). Nothing is written when there
// is any.
std::vector<FieldError> ApplyFrameSection(ConfigRecord &record, int channel, Speed speed,
                                          const FrameSectionView &shown);

// The message for an FPS cell that holds no frame rate.
FieldError FrameRateError(int row);

// How the format list names a FourCC it has no entry for: FourCC "ABCD", or its number when
// its bytes are not printable.
std::string UnlistedFourccText(std::uint32_t fourcc);

} // namespace zq::record
