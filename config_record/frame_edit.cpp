// SPDX-License-Identifier: MIT
#include "config_record/frame_edit.h"

#include <cstdio>
#include <limits>

#include "config_record/display_texts.h"
#include "config_record/frame_rate.h"
#include "config_record/frame_tables.h"

namespace zq::record {
namespace {

// Turns one stored frame section into the texts and list indices a page shows, and puts an edited
// copy back into the record. ViewFrameSection builds the shown form, and ApplyFrameSection calls
// it again to get a baseline, so a difference from it is what marks a field as changed. Applying
// has two passes: the first parses the changed cells into row copies and gathers the errors, the
// second writes the rows and then the format header, and it starts only when the first found no
// error.
int ListIndex(unsigned code, std::size_t entries) {
    return code < entries ? static_cast<int>(code) : -1;
}

std::string NonZero(std::uint32_t value) {
    return value == 0 ? std::string() : std::to_string(value);
}

// Highest values of columns 0 to 2: width and height are stored in 16 bits, the pixel clock in 32.
// FPS has no entry, so column 3 must never index this array.
constexpr std::array<std::int64_t, 3> kNumberCellHigh{std::numeric_limits<std::uint16_t>::max(),
                                                      std::numeric_limits<std::uint16_t>::max(),
                                                      std::numeric_limits<std::uint32_t>::max()};
constexpr int kFpsColumn = 3;
constexpr std::array<const char *, kFrameCellColumns> kCellNames{"width", "height", "pixel clock", "FPS"};

FieldError CellError(FieldError error, int row, int column) {
    error.field = static_cast<int>(FrameField::kCell);
    error.row = row;
    error.column = column;
    return error;
}

bool IsBlankText(const std::string &text) {
    for (char c : text) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

// The value a changed cell stores; an empty cell stands for 0 (for FPS: no interval).
std::optional<std::uint32_t> CellValue(const std::string &text, int column) {
    // This has to come before the FPS branch, since ParseFrameRate rejects blank text. A typed 0
    // differs by column: it is in range for a width, but ParseFrameRate refuses it as a rate.
    if (IsBlankText(text))
        return 0;
    if (column == kFpsColumn)
        return ParseFrameRate(text);
    const auto value = ParseDecimal(text, 0, kNumberCellHigh[static_cast<std::size_t>(column)]);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// The order must match kCellNames and the column numbers, because RowUnitError uses one index for
// both.
std::array<std::uint32_t, kFrameCellColumns> RowValues(const FrameRow &row) {
    return {row.width, row.height, row.pixel_clock, row.frame_interval};
}

// A row has all of its four values or none of them.
std::optional<FieldError> RowUnitError(const FrameRow &row, int index) {
    const auto values = RowValues(row);
    int present = 0;
    for (std::uint32_t v : values)
        present += v != 0 ? 1 : 0;
    if (present == 0 || present == kFrameCellColumns)
        return std::nullopt;
    std::string missing;
    int first_missing = -1;
    for (int c = 0; c < kFrameCellColumns; ++c) {
        if (values[static_cast<std::size_t>(c)] != 0)
            continue;
        // The error points at the leftmost empty cell while its message lists them all: with only
        // 640 and 480 present, the message names pixel clock and FPS and the column is 2.
        if (first_missing < 0)
            first_missing = c;
        missing += (missing.empty() ? "" : ", ") + std::string(kCellNames[static_cast<std::size_t>(c)]);
    }
    FieldError error;
    error.message = "A frame row needs its width, height, pixel clock and FPS, or none of them; row " +
                    std::to_string(index + 1) + " has no " + missing + ".";
    error.caption = "Orvane";
    return CellError(error, index, first_missing);
}

} // namespace

FieldError FrameRateError(int row) {
    FieldError error;
    error.message = "Enter a frame rate above 0 and at most " + std::to_string(kMaxFrameRate) +
                    " frames per second, such as 30 or 29.97.";
    error.caption = "Orvane";
    return CellError(error, row, kFpsColumn);
}

FrameSectionView ViewFrameSection(const ConfigRecord &r, int channel, Speed speed) {
    const FormatHeader header = GetFormatHeader(r, channel, speed);
    FrameSectionView v;
    // A FourCC outside the table shows as -1, which ApplyFrameSection takes as a request to keep
    // the stored code.
    v.format_index = FormatIndexForFourcc(header.fourcc).value_or(-1);
    v.bits_per_pixel = std::to_string(header.bits_per_pixel);
    v.color_primaries = ListIndex(header.color_primaries, texts::kColorPrimaries.size());
    v.transfer_characteristics =
        ListIndex(header.transfer_characteristics, texts::kTransferCharacteristics.size());
    v.matrix_coefficients = ListIndex(header.matrix_coefficients, texts::kMatrixCoefficients.size());
    const int rows = static_cast<int>(RowsPerFrameTable(r.layout()));
    for (int row = 0; row < rows; ++row) {
        const FrameRow stored = GetFrameRow(r, channel, speed, row);
        v.rows.push_back({NonZero(stored.width), NonZero(stored.height), NonZero(stored.pixel_clock),
                          FrameRateText(stored.frame_interval)});
    }
    return v;
}

std::vector<FieldError> ApplyFrameSection(ConfigRecord &r, int channel, Speed speed,
                                          const FrameSectionView &shown) {
    // Read from the record as it is now, before any write; both passes compare against this
    // snapshot, so they agree on which rows changed.
    const FrameSectionView was = ViewFrameSection(r, channel, speed);
    // Surplus shown rows are ignored, and record rows beyond the shown ones stay untouched.
    const std::size_t rows = std::min(shown.rows.size(), was.rows.size());
    std::vector<FieldError> errors;

    // Check everything that changed first.
    std::optional<std::int64_t> bits;
    if (shown.bits_per_pixel != was.bits_per_pixel) {
        bits = ParseDecimal(shown.bits_per_pixel, 0, 255);
        if (!bits)
            errors.push_back(RangeError(static_cast<int>(FrameField::kBitsPerPixel), 0, 255));
    }
    std::vector<FrameRow> stored(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        // Starting from the stored values lets an unchanged cell keep its exact number: editing a
        // width does not send the interval through its FPS text and back.
        stored[row] = GetFrameRow(r, channel, speed, static_cast<int>(row));
        // Untouched rows also skip the unit check, so a partly filled row already in the record
        // doesn't block edits elsewhere.
        if (shown.rows[row] == was.rows[row])
            continue;
        bool cells_valid = true;
        for (int column = 0; column < kFrameCellColumns; ++column) {
            const auto c = static_cast<std::size_t>(column);
            if (shown.rows[row][c] == was.rows[row][c])
                continue;
            const auto value = CellValue(shown.rows[row][c], column);
            if (!value) {
                // stored[row] still has the old value for this cell, so the unit check below is
                // skipped; it would judge a mix of old and new values.
                cells_valid = false;
                errors.push_back(column == kFpsColumn ? FrameRateError(static_cast<int>(row))
                                                      : CellError(RangeError(0, 0, kNumberCellHigh[c]),
                                                                  static_cast<int>(row), column));
                continue;
            }
            switch (column) {
            case 0:
                stored[row].width = static_cast<std::uint16_t>(*value);
                break;
            case 1:
                stored[row].height = static_cast<std::uint16_t>(*value);
                break;
            case 2:
                stored[row].pixel_clock = *value;
                break;
            default:
                stored[row].frame_interval = *value;
                break;
            }
        }
        if (cells_valid) {
            if (auto unit = RowUnitError(stored[row], static_cast<int>(row)))
                errors.push_back(std::move(*unit));
        }
    }
    if (!errors.empty())
        return errors;

    for (std::size_t row = 0; row < rows; ++row) {
        if (shown.rows[row] == was.rows[row])
            continue;
        if (!SetFrameRow(r, channel, speed, static_cast<int>(row), stored[row])) {
            FieldError error = BeyondRecordError(static_cast<int>(FrameField::kCell), r.record_length());
            error.row = static_cast<int>(row);
            errors.push_back(error);
            return errors;
        }
    }
    FormatHeader header = GetFormatHeader(r, channel, speed);
    const FormatHeader before = header;
    // -1 means no list entry is selected, and the stored FourCC stays. Choosing another format
    // changes the FourCC alone; bits per pixel follow their own text.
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
    // The header is written as a whole, and only when some member differs from what was read.
    if (!(header == before) && !SetFormatHeader(r, channel, speed, header))
        errors.push_back(BeyondRecordError(static_cast<int>(FrameField::kFormat), r.record_length()));
    return errors;
}

std::string UnlistedFourccText(std::uint32_t fourcc) {
    const std::string text = FourccToText(fourcc);
    bool printable = true;
    // Holds for signed and unsigned char alike: a byte such as 0xE9 is either negative or above
    // 0x7E, so the text falls back to the number.
    for (char c : text)
        printable = printable && c >= 0x20 && c < 0x7F;
    if (printable)
        return "FourCC \"" + text + "\"";
    char number[24];
    std::snprintf(number, sizeof number, "FourCC 0x%08X", fourcc);
    return number;
}

} // namespace zq::record
