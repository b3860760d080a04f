// SPDX-License-Identifier: MIT
#include "config_record/field_checks.h"

#include <cstdio>
#include <limits>

namespace zq::record {
namespace {

// Turns typed text into numbers and back, and builds the errors shown for refused values.
// ParseDecimal trims blanks and tests the range itself, while ParseHex takes the text as it stands
// and tells malformed from too wide. The helpers compare plain characters, so the locale has no
// influence.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Leaves row and column at -1; a table or grid has to fill them in.
FieldError RangeError(int field, std::int64_t low, std::int64_t high) {
    FieldError error;
    error.field = field;
    error.message = "Enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
    error.caption = "Orvane";
    return error;
}

FieldError BeyondRecordError(int field, std::size_t record_length) {
    FieldError error;
    error.field = field;
    error.message = "This field lies beyond the end of the record, which has only " +
                    std::to_string(record_length) + " bytes; it cannot be changed.";
    error.caption = "Orvane";
    return error;
}

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t low, std::int64_t high) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    // One sign at most, directly before the digits: "-5" passes, "--5" and "- 5" fail at the digit
    // test.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches blank text and a lone sign, which would otherwise count as 0.
    if (text.empty())
        return std::nullopt;
    // Magnitudes beyond this cannot be in any range we check; stop counting there.
    constexpr std::uint64_t kCap = std::uint64_t{1} << 62;
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > kCap)
            return std::nullopt;
    }
    // The magnitude is at most 2^62 here, so neither the cast nor the negation can overflow.
    const std::int64_t value =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

HexValue ParseHex(std::string_view text, int max_digits) {
    HexValue out;
    // Three characters are the minimum, so a bare "0x" is kNotHex.
    if (text.size() < 3 || text[0] != '0' || text[1] != 'x')
        return out;
    std::uint64_t value = 0;
    const std::string_view digits = text.substr(2);
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return out;
        value = (value << 4) | static_cast<std::uint64_t>(d);
        value &= 0xFFFFFFFFu;
    }
    // Tested after the digits, so a bad character gives kNotHex at any length. Leading zeros
    // count: "0x00012" is too wide for 4 digits.
    if (digits.size() > static_cast<std::size_t>(max_digits)) {
        out.check = HexCheck::kTooWide;
        return out;
    }
    out.check = HexCheck::kOk;
    out.value = static_cast<std::uint32_t>(value);
    return out;
}

// The digit count is a minimum: 0x1234 with 2 digits still prints "0x1234".
std::string HexText(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string DecimalText(std::int64_t value) {
    return std::to_string(value);
}

} // namespace zq::record
