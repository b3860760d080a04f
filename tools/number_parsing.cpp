// SPDX-License-Identifier: MIT
#include "tools/number_parsing.h"

#include <limits>

namespace zqtools {
namespace {

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::string range_text(uint64_t min, uint64_t max) {
    return "expected " + std::to_string(min) + " to " + std::to_string(max);
}

// Gives -1 for a character that is no digit in the chosen base, which parse_unsigned takes as the
// sign to refuse the whole text. Letters count only when hex is set, so "1f" fails as decimal.
int digit_value(char c, bool hex) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<uint64_t> parse_unsigned(std::string_view text, uint64_t min, uint64_t max,
                                       std::string *error) {
    // A bare "0x" has size 2 and so is not treated as hex; it is read as decimal and refused at
    // the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view digits = hex ? text.substr(2) : text;
    if (digits.empty()) {
        *error = text.empty() ? "a number is required (" + range_text(min, max) + ")"
                              : quoted(text) + " is not a number (" + range_text(min, max) + ")";
        return std::nullopt;
    }
    const uint64_t base = hex ? 16 : 10;
    uint64_t value = 0;
    bool overflow = false;
    // The loop goes on after an overflow so that a bad character further along is still reported
    // as "not a whole number" rather than "out of range".
    for (char c : digits) {
        const int d = digit_value(c, hex);
        if (d < 0) {
            *error = quoted(text) + " is not a whole number (" + range_text(min, max) + ")";
            return std::nullopt;
        }
        // The test is turned round so that it cannot itself overflow: value * base + d fits
        // exactly when value <= (max - d) / base. With value 1844674407370955161 in decimal, d = 5
        // gives a limit of 1844674407370955161 and is accepted as the largest uint64_t, while d =
        // 6 lowers the limit by one and sets overflow.
        if (value > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / base)
            overflow = true;
        else
            value = value * base + static_cast<uint64_t>(d);
    }
    if (overflow || value < min || value > max) {
        *error = quoted(text) + " is out of range (" + range_text(min, max) + ")";
        return std::nullopt;
    }
    return value;
}

// Works in integers throughout, so no rounding enters: "0.25" gives 0 whole seconds, then 2 * 100
// + 5 * 10 = 250 ms.
std::optional<uint32_t> parse_seconds(std::string_view text, uint32_t min_ms, uint32_t max_ms,
                                      std::string *error) {
    const auto range = [&] {
        auto seconds = [](uint32_t ms) {
            std::string s = std::to_string(ms / 1000);
            if (ms % 1000 != 0) {
                // Adding 1000 and dropping the first character keeps the leading zeros: 1050 ms
                // leaves 50, then "1050", "050" and, once trimmed, "1.05". The remainder is not
                // zero here, so the trimming stops at a nonzero digit.
                std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
                while (fraction.back() == '0')
                    fraction.pop_back();
                s += "." + fraction;
            }
            return s;
        };
        return "expected " + seconds(min_ms) + " to " + seconds(max_ms) + " seconds";
    };
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    const bool digits_only = [&] {
        // Both sides of a dot need digits, so ".5" and "5." are refused. A second dot lands in the
        // fraction and fails the digit check.
        if (whole.empty() || (dot != std::string_view::npos && fraction.empty()))
            return false;
        for (char c : whole)
            if (c < '0' || c > '9')
                return false;
        for (char c : fraction)
            if (c < '0' || c > '9')
                return false;
        return true;
    }();
    if (!digits_only) {
        *error = text.empty() ? "a number of seconds is required (" + range() + ")"
                              : quoted(text) + " is not a number of seconds (" + range() + ")";
        return std::nullopt;
    }
    if (fraction.size() > 3) {
        *error = quoted(text) + " is finer than a millisecond (" + range() + ")";
        return std::nullopt;
    }
    uint64_t ms = 0;
    for (char c : whole) {
        ms = ms * 10 + static_cast<uint64_t>(c - '0');
        // Whole seconds are compared with a limit in milliseconds, which is enough here: a count
        // of seconds above max_ms is far above it once multiplied by 1000.
        if (ms > max_ms) // also stops long digit strings from overflowing
            break;
    }
    // When the loop above broke off, ms is left unscaled but already above max_ms, so the range
    // check below refuses it.
    if (ms <= max_ms) {
        ms *= 1000;
        uint64_t scale = 100;
        for (char c : fraction) {
            ms += static_cast<uint64_t>(c - '0') * scale;
            scale /= 10;
        }
    }
    if (ms < min_ms || ms > max_ms) {
        *error = quoted(text) + " is out of range (" + range() + ")";
        return std::nullopt;
    }
    return static_cast<uint32_t>(ms);
}

} // namespace zqtools
