// SPDX-License-Identifier: MIT
#include "config_record/frame_tables.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace zq::record {
namespace {

// Reads and writes frame rows and format headers as little-endian fields at offsets taken from the
// record's layout, and converts FourCC codes, frame rates and cell text. StoreFrameSection and
// LoadFrameSection handle a whole section through the row and header accessors, with as many rows
// as the layout has. Storing reads each row and the header before writing them, because an input
// without a rate or format keeps the stored one. The list position of a format in kFormats is the
// format index used by callers on both paths.
constexpr std::uint32_t kIntervalUnitsPerSecond = 10000000;

// The position here is the format index that StoreFrameSection takes and FormatIndexForFourcc
// returns, so inserting or moving an entry changes what an index means. Codes of three characters
// need the trailing blank to fill four bytes.
constexpr std::array<FormatEntry, 21> kFormats{{
    {"FCC_YUY2", MakeFourcc('Y', 'U', 'Y', '2'), 16}, {"FCC_YUYV", MakeFourcc('Y', 'U', 'Y', 'V'), 16},
    {"FCC_Y41P", MakeFourcc('Y', '4', '1', 'P'), 12}, {"FCC_YUVP", MakeFourcc('Y', 'U', 'V', 'P'), 24},
    {"FCC_YUV4", MakeFourcc('Y', 'U', 'V', '4'), 32}, {"FCC_IYU2", MakeFourcc('I', 'Y', 'U', '2'), 24},
    {"FCC_AYUV", MakeFourcc('A', 'Y', 'U', 'V'), 32}, {"FCC_NV12", MakeFourcc('N', 'V', '1', '2'), 12},
    {"FCC_NV16", MakeFourcc('N', 'V', '1', '6'), 16}, {"FCC_NV24", MakeFourcc('N', 'V', '2', '4'), 16},
    {"FCC_YV12", MakeFourcc('Y', 'V', '1', '2'), 12}, {"FCC_GREY", MakeFourcc('G', 'R', 'E', 'Y'), 8},
    {"FCC_Y16", MakeFourcc('Y', '1', '6', ' '), 16},  {"FCC_RGBP", MakeFourcc('R', 'G', 'B', 'P'), 16},
    {"FCC_RGB3", MakeFourcc('R', 'G', 'B', '3'), 24}, {"FCC_RGB4", MakeFourcc('R', 'G', 'B', '4'), 32},
    {"FCC_BA24", MakeFourcc('B', 'A', '2', '4'), 32}, {"FCC_BY8", MakeFourcc('B', 'Y', '8', ' '), 12},
    {"FCC_BYR2", MakeFourcc('B', 'Y', 'R', '2'), 16}, {"FCC_UYVY", MakeFourcc('U', 'Y', 'V', 'Y'), 16},
    {"FCC_YVYU", MakeFourcc('Y', 'V', 'Y', 'U'), 16},
}};

std::size_t RowOffset(const ConfigRecord &r, int channel, Speed speed, int row) {
    return FrameRowOffset(r.layout(), channel, speed, row);
}

} // namespace

FrameRow GetFrameRow(const ConfigRecord &r, int channel, Speed speed, int row) {
    const std::size_t at = RowOffset(r, channel, speed, row);
    FrameRow out;
    out.width = static_cast<std::uint16_t>(r.ReadLe(at + frame_row::kWidth, 2));
    out.height = static_cast<std::uint16_t>(r.ReadLe(at + frame_row::kHeight, 2));
    out.pixel_clock = r.ReadLe(at + frame_row::kPixelClock, 4);
    out.frame_interval = r.ReadLe(at + frame_row::kFrameInterval, 4);
    return out;
}

bool SetFrameRow(ConfigRecord &r, int channel, Speed speed, int row, const FrameRow &value) {
    const std::size_t at = RowOffset(r, channel, speed, row);
    bool ok = r.WriteLe(at + frame_row::kWidth, 2, value.width);
    // The call stands before && ok so that each write is tried even after one failed; false means
    // at least one field was not stored.
    ok = r.WriteLe(at + frame_row::kHeight, 2, value.height) && ok;
    ok = r.WriteLe(at + frame_row::kPixelClock, 4, value.pixel_clock) && ok;
    ok = r.WriteLe(at + frame_row::kFrameInterval, 4, value.frame_interval) && ok;
    return ok;
}

FormatHeader GetFormatHeader(const ConfigRecord &r, int channel, Speed speed) {
    const std::size_t at = FormatHeaderOffset(r.layout(), channel, speed);
    FormatHeader out;
    out.fourcc = r.ReadLe(at + format_header::kFourcc, 4);
    out.bits_per_pixel = r.Byte(at + format_header::kBitsPerPixel);
    out.color_primaries = r.Byte(at + format_header::kColorPrimaries);
    out.transfer_characteristics = r.Byte(at + format_header::kTransferCharacteristics);
    out.matrix_coefficients = r.Byte(at + format_header::kMatrixCoefficients);
    return out;
}

// Uses the same order of call and flag as SetFrameRow. A single field can't be changed alone
// through it, so callers start from GetFormatHeader to keep the rest.
bool SetFormatHeader(ConfigRecord &r, int channel, Speed speed, const FormatHeader &value) {
    const std::size_t at = FormatHeaderOffset(r.layout(), channel, speed);
    bool ok = r.WriteLe(at + format_header::kFourcc, 4, value.fourcc);
    ok = r.SetByte(at + format_header::kBitsPerPixel, value.bits_per_pixel) && ok;
    ok = r.SetByte(at + format_header::kColorPrimaries, value.color_primaries) && ok;
    ok = r.SetByte(at + format_header::kTransferCharacteristics, value.transfer_characteristics) && ok;
    ok = r.SetByte(at + format_header::kMatrixCoefficients, value.matrix_coefficients) && ok;
    return ok;
}

std::span<const FormatEntry> FormatTable() {
    return kFormats;
}

// The lowest byte becomes the first character: 0x32595559 gives 59, 55, 59, 32 in hex, which is
// YUY2. The result has four characters even when some are null bytes.
std::string FourccToText(std::uint32_t fourcc) {
    std::string text(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        text[i] = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    return text;
}

std::optional<int> FormatIndexForFourcc(std::uint32_t fourcc) {
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (kFormats[i].fourcc == fourcc)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// 30 gives 333333 and -30 gives 4294633963, the bit pattern of -333333. Rates above 10000000 give
// a present value of 0, which is different from the missing value for 0 fps.
std::optional<std::uint32_t> FpsToInterval(std::int32_t fps) {
    if (fps == 0)
        return std::nullopt;
    // int32 division: -1 is the only divisor that could overflow, and 10000000 / -1 does not.
    const std::int32_t interval = static_cast<std::int32_t>(kIntervalUnitsPerSecond) / fps;
    return static_cast<std::uint32_t>(interval);
}

// The fraction is dropped: 333667 gives 29, and intervals above 10000000 give a present 0.
// FrameRateText is the conversion that keeps decimals.
std::optional<std::uint32_t> IntervalToFps(std::uint32_t interval) {
    if (interval == 0)
        return std::nullopt;
    return kIntervalUnitsPerSecond / interval;
}

std::int32_t ParseCellInteger(std::string_view cell) {
    std::size_t i = 0;
    while (i < cell.size() && (cell[i] == ' ' || cell[i] == '\t' || cell[i] == '\n' || cell[i] == '\r' ||
                               cell[i] == '\v' || cell[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) {
        negative = cell[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    // One above the largest positive value, so that the magnitude of -2147483648 can still be held
    // before the sign is applied.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i) {
        value = value * 10 + (cell[i] - '0');
        // After this cap the next step is at most 2147483648 * 10 + 9, well inside 64 bits, and
        // further digits leave the value at the cap.
        if (value > kLimit)
            value = kLimit; // saturate; keeps the arithmetic in range
    }
    if (negative)
        return static_cast<std::int32_t>(-value); // -2^31 fits
    return value > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                            : static_cast<std::int32_t>(value);
}

void StoreFrameSection(ConfigRecord &r, int channel, Speed speed, const FrameSectionInput &input) {
    // Checked before the first write, so a bad index throws with the record unchanged.
    if (input.format_index &&
        (*input.format_index < 0 || *input.format_index >= static_cast<int>(kFormats.size()))) {
        throw std::out_of_range("format index " + std::to_string(*input.format_index) +
                                " is not in the format table");
    }
    const int rows = static_cast<int>(RowsPerFrameTable(r.layout()));
    for (int row = 0; row < rows; ++row) {
        // Rows the input lacks become zero cells: width, height and pixel clock are cleared, while
        // fps 0 leaves the stored interval in place.
        const FrameRowCells cells = static_cast<std::size_t>(row) < input.rows.size()
                                        ? input.rows[static_cast<std::size_t>(row)]
                                        : FrameRowCells{};
        FrameRow stored = GetFrameRow(r, channel, speed, row);
        // Conversion keeps the low 16 bits, so 65537 is stored as 1 and -1 as 65535.
        stored.width = static_cast<std::uint16_t>(cells.width);
        stored.height = static_cast<std::uint16_t>(cells.height);
        stored.pixel_clock = static_cast<std::uint32_t>(cells.pixel_clock);
        if (auto interval = FpsToInterval(cells.fps))
            stored.frame_interval = *interval;
        SetFrameRow(r, channel, speed, row, stored);
    }
    // Needed for the FourCC alone, which stays when no format index is given; the other four
    // members are overwritten below.
    FormatHeader header = GetFormatHeader(r, channel, speed);
    if (input.format_index)
        header.fourcc = kFormats[static_cast<std::size_t>(*input.format_index)].fourcc;
    header.bits_per_pixel = static_cast<std::uint8_t>(input.bits_per_pixel);
    header.color_primaries = input.color_primaries;
    header.transfer_characteristics = input.transfer_characteristics;
    header.matrix_coefficients = input.matrix_coefficients;
    SetFormatHeader(r, channel, speed, header);
}

FrameSectionDisplay LoadFrameSection(const ConfigRecord &r, int channel, Speed speed) {
    const FormatHeader header = GetFormatHeader(r, channel, speed);
    FrameSectionDisplay out;
    out.format_index = FormatIndexForFourcc(header.fourcc);
    out.bits_per_pixel = header.bits_per_pixel;
    // The code is handed on as stored, unlike ViewFrameSection, which turns codes beyond its lists
    // into -1.
    out.color_primaries = header.color_primaries;
    out.transfer_characteristics = header.transfer_characteristics;
    out.matrix_coefficients = header.matrix_coefficients;
    const int rows = static_cast<int>(RowsPerFrameTable(r.layout()));
    for (int row = 0; row < rows; ++row) {
        const FrameRow stored = GetFrameRow(r, channel, speed, row);
        FrameRowDisplay shown;
        if (stored.width != 0)
            shown.width = stored.width;
        if (stored.height != 0)
            shown.height = stored.height;
        if (stored.pixel_clock != 0)
            shown.pixel_clock = stored.pixel_clock;
        shown.fps = IntervalToFps(stored.frame_interval);
        out.rows.push_back(shown);
    }
    return out;
}

} // namespace zq::record
