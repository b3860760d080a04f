// SPDX-License-Identifier: MIT
// Checks of the values a person types for the record's fields: decimal numbers within a field's
// range and hexadecimal texts. A value that fails is refused as a whole, never cut to fit, and
// the refusal says what the field takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zq::record {

// Why a value shown for a field cannot go into the record. `field` is numbered by the view that
// names its fields (GeneralField, ChannelField, ...); tables and grids also give the row and
// column of the cell.
struct FieldError {
    int field = 0;
    int row = -1;
    int column = -1;
    std::string message; // the text of the message box
    std::string caption; // its caption
    friend bool operator==(const FieldError &, const FieldError &) = default;
};

// "Enter an integer between <low> and <high>.", caption "Orvane".
FieldError RangeError(int field, std::int64_t low, std::int64_t high);
// A field that lies beyond the end of a short record.
FieldError BeyondRecordError(int field, std::size_t record_length);

// A decimal integer within [low, high]: blanks around it, an optional sign, digits and nothing
// else. Nothing when the text is not such a number or lies outside the range.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t low, std::int64_t high);

// "0x" (lower case) followed by hexadecimal digits and nothing else.
enum class HexCheck : std::uint8_t { kOk, kNotHex, kTooWide };
struct HexValue {
    HexCheck check = HexCheck::kNotHex;
    std::uint32_t value = 0;
};
// kTooWide when there are more than `max_digits` digits (1 to 8).
HexValue ParseHex(std::string_view text, int max_digits);

// The forms the pages show: "0x%0*X" with `digits` digits, and decimal.
std::string HexText(std::uint32_t value, int digits);
std::string DecimalText(std::int64_t value);

} // namespace zq::record
