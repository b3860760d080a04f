// SPDX-License-Identifier: MIT
#include "config_record/frame_edit.h"

#include <cstdio>
#include <limits>

#include "config_record/display_texts.h"
#include "config_record/frame_tables.h"

namespace zq::record {
namespace {

int ListIndex(unsigned code, std::size_t entries) {
    return code < entries ? static_cast<int>(code) : -1;
}

std::string NonZero(std::uint32_t value) {
    return value == 0 ? std::string() : std::to_string(value);
}

struct CellRange {
    std::int64_t high;
};
constexpr std::array<CellRange, kFrameCellColumns> kCellRanges{{{std::numeric_limits<std::uint16_t>::max()},
                                                                {std::numeric_limits<std::uint16_t>::max()},
                                                                {std::numeric_limits<std::uint32_t>::max()},
                                                                {kMaxFps}}};

FieldError CellError(int row, int column) {
    FieldError error = RangeError(static_cast<int>(FrameField::kCell), 0,
                                  kCellRanges[static_cast<std::size_t>(column)].high);
    error.row = row;
    error.column = column;
    return error;
}

// An empty cell stands for 0.
std::optional<std::int64_t> CellValue(const std::string &text, int column) {
    bool blank = true;
    for (char c : text)
        blank = blank && (c == ' ' || c == '\t');
    if (blank)
        return 0;
    return ParseDecimal(text, 0, kCellRanges[static_cast<std::size_t>(column)].high);
}

} // namespace

FrameSectionView ViewFrameSection(const ConfigRecord &r, int channel, Speed speed) {
    const FormatHeader header = GetFormatHeader(r, channel, speed);
    FrameSectionView v;
    v.format_index = FormatIndexForFourcc(header.fourcc).value_or(-1);
    v.bits_per_pixel = std::to_string(header.bits_per_pixel);
    v.color_primaries = ListIndex(header.color_primaries, texts::kColorPrimaries.size());
    v.transfer_characteristics =
        ListIndex(header.transfer_characteristics, texts::kTransferCharacteristics.size());
    v.matrix_coefficients = ListIndex(header.matrix_coefficients, texts::kMatrixCoefficients.size());
    const int rows = static_cast<int>(RowsPerFrameTable(r.layout()));
    for (int row = 0; row < rows; ++row) {
        const FrameRow stored = GetFrameRow(r, channel, speed, row);
        const std::optional<std::uint32_t> fps = IntervalToFps(stored.frame_interval);
        v.rows.push_back({NonZero(stored.width), NonZero(stored.height), NonZero(stored.pixel_clock),
                          fps ? std::to_string(*fps) : std::string()});
    }
    return v;
}

std::optional<FieldError> ApplyFrameSection(ConfigRecord &r, int channel, Speed speed,
                                            const FrameSectionView &shown) {
    const FrameSectionView was = ViewFrameSection(r, channel, speed);
    const std::size_t rows = std::min(shown.rows.size(), was.rows.size());

    // Check everything that changed first.
    std::optional<std::int64_t> bits;
    if (shown.bits_per_pixel != was.bits_per_pixel) {
        bits = ParseDecimal(shown.bits_per_pixel, 0, 255);
        if (!bits)
            return RangeError(static_cast<int>(FrameField::kBitsPerPixel), 0, 255);
    }
    std::vector<FrameRow> stored(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        stored[row] = GetFrameRow(r, channel, speed, static_cast<int>(row));
        for (int column = 0; column < kFrameCellColumns; ++column) {
            const auto c = static_cast<std::size_t>(column);
            if (shown.rows[row][c] == was.rows[row][c])
                continue;
            const auto value = CellValue(shown.rows[row][c], column);
            if (!value)
                return CellError(static_cast<int>(row), column);
            const auto v = static_cast<std::uint32_t>(*value);
            switch (column) {
            case 0:
                stored[row].width = static_cast<std::uint16_t>(v);
                break;
            case 1:
                stored[row].height = static_cast<std::uint16_t>(v);
                break;
            case 2:
                stored[row].pixel_clock = v;
                break;
            default:
                stored[row].frame_interval = FpsToInterval(static_cast<std::int32_t>(v)).value_or(0);
                break;
            }
        }
    }

    for (std::size_t row = 0; row < rows; ++row) {
        if (shown.rows[row] == was.rows[row])
            continue;
        if (!SetFrameRow(r, channel, speed, static_cast<int>(row), stored[row])) {
            FieldError error = BeyondRecordError(static_cast<int>(FrameField::kCell), r.record_length());
            error.row = static_cast<int>(row);
            return error;
        }
    }
    FormatHeader header = GetFormatHeader(r, channel, speed);
    const FormatHeader before = header;
    if (shown.format_index >= 0 && shown.format_index != was.format_index) {
        header.fourcc = FormatTable()[static_cast<std::size_t>(shown.format_index)].fourcc;
    }
    if (bits)
        header.bits_per_pixel = static_cast<std::uint8_t>(*bits);
    if (shown.color_primaries >= 0 && shown.color_primaries != was.color_primaries) {
        header.color_primaries = static_cast<std::uint8_t>(shown.color_primaries);
    }
    if (shown.transfer_characteristics >= 0 &&
        shown.transfer_characteristics != was.transfer_characteristics) {
        header.transfer_characteristics = static_cast<std::uint8_t>(shown.transfer_characteristics);
    }
    if (shown.matrix_coefficients >= 0 && shown.matrix_coefficients != was.matrix_coefficients) {
        header.matrix_coefficients = static_cast<std::uint8_t>(shown.matrix_coefficients);
    }
    if (!(header == before) && !SetFormatHeader(r, channel, speed, header)) {
        return BeyondRecordError(static_cast<int>(FrameField::kFormat), r.record_length());
    }
    return std::nullopt;
}

std::string UnlistedFourccText(std::uint32_t fourcc) {
    const std::string text = FourccToText(fourcc);
    bool printable = true;
    for (char c : text)
        printable = printable && c >= 0x20 && c < 0x7F;
    if (printable)
        return "FourCC \"" + text + "\"";
    char number[24];
    std::snprintf(number, sizeof number, "FourCC 0x%08X", fourcc);
    return number;
}

} // namespace zq::record
