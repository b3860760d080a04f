// SPDX-License-Identifier: MIT
// Frame tables of a channel's frame block: for each speed (full, high, SuperSpeed) a section of
// N frame rows (12 bytes each) and one 8-byte format header. N is 14 in the current layout and 5
// in the legacy one; the offsets are in layout.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config_record/record.h"

namespace zq::record {

namespace frame_row {
inline constexpr std::size_t kWidth = 0;         // 2 bytes
inline constexpr std::size_t kHeight = 2;        // 2 bytes
inline constexpr std::size_t kPixelClock = 4;    // 4 bytes
inline constexpr std::size_t kFrameInterval = 8; // 4 bytes, 100 ns units
} // namespace frame_row

namespace format_header {
inline constexpr std::size_t kFourcc = 0; // 4 ASCII bytes, first character first
inline constexpr std::size_t kBitsPerPixel = 4;
inline constexpr std::size_t kColorPrimaries = 5;
inline constexpr std::size_t kTransferCharacteristics = 6;
inline constexpr std::size_t kMatrixCoefficients = 7;
} // namespace format_header

struct FrameRow {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t pixel_clock = 0;
    std::uint32_t frame_interval = 0;
    friend bool operator==(const FrameRow &, const FrameRow &) = default;
};

struct FormatHeader {
    std::uint32_t fourcc = 0;
    std::uint8_t bits_per_pixel = 0;
    std::uint8_t color_primaries = 0;
    std::uint8_t transfer_characteristics = 0;
    std::uint8_t matrix_coefficients = 0;
    friend bool operator==(const FormatHeader &, const FormatHeader &) = default;
};

// channel 0 to 3, row 0 to N - 1 of the record's layout; others throw std::out_of_range.
FrameRow GetFrameRow(const ConfigRecord &r, int channel, Speed speed, int row);
bool SetFrameRow(ConfigRecord &r, int channel, Speed speed, int row, const FrameRow &value);
FormatHeader GetFormatHeader(const ConfigRecord &r, int channel, Speed speed);
bool SetFormatHeader(ConfigRecord &r, int channel, Speed speed, const FormatHeader &value);

// The pixel formats a section can carry, in list order.
struct FormatEntry {
    std::string_view list_text;  // "FCC_YUY2"
    std::uint32_t fourcc;        // "YUY2" as the little-endian value of its four bytes
    std::uint8_t bits_per_pixel; // proposed when the format is chosen
};
std::span<const FormatEntry> FormatTable();

constexpr std::uint32_t MakeFourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}
// The four characters, lowest address first.
std::string FourccToText(std::uint32_t fourcc);
// First index of FormatTable with this FourCC.
std::optional<int> FormatIndexForFourcc(std::uint32_t fourcc);

// 10000000 / fps with signed division, stored as its 32-bit pattern; nothing for 0 fps.
std::optional<std::uint32_t> FpsToInterval(std::int32_t fps);
// 10000000 / interval with unsigned division; nothing for 0.
std::optional<std::uint32_t> IntervalToFps(std::uint32_t interval);

// A frame table cell read as a 32-bit integer: optional leading blanks and sign, then decimal
// digits up to the first other character; no digits gives 0; values beyond the 32-bit range
// saturate at its ends.
std::int32_t ParseCellInteger(std::string_view cell);

// What a frame page hands over for one section.
struct FrameRowCells {
    std::int32_t width = 0;  // the low 16 bits are stored
    std::int32_t height = 0; // the low 16 bits are stored
    std::int32_t pixel_clock = 0;
    std::int32_t fps = 0; // 0: the row's stored interval is kept
};
struct FrameSectionInput {
    std::optional<int> format_index;   // index into FormatTable; none keeps the stored FourCC
    std::uint32_t bits_per_pixel = 16; // the low 8 bits are stored
    std::uint8_t color_primaries = 1;
    std::uint8_t transfer_characteristics = 1;
    std::uint8_t matrix_coefficients = 4;
    std::vector<FrameRowCells> rows; // rows beyond these (up to N) are stored as empty rows
};
// Throws std::out_of_range for a format index outside FormatTable. Rows beyond N are ignored.
void StoreFrameSection(ConfigRecord &r, int channel, Speed speed, const FrameSectionInput &input);

// What a frame page shows for one section. A field without a value leaves the page's cell as it is.
struct FrameRowDisplay {
    std::optional<std::uint32_t> width, height, pixel_clock, fps;
};
struct FrameSectionDisplay {
    std::optional<int> format_index; // none: the format list keeps its selection
    std::uint8_t bits_per_pixel = 0; // the header's byte, even when it differs from the table
    std::uint8_t color_primaries = 0;
    std::uint8_t transfer_characteristics = 0;
    std::uint8_t matrix_coefficients = 0;
    std::vector<FrameRowDisplay> rows; // N rows
};
FrameSectionDisplay LoadFrameSection(const ConfigRecord &r, int channel, Speed speed);

} // namespace zq::record
