// SPDX-License-Identifier: MIT
// Checked numbers for command-line values.  A parser accepts only text that is entirely one
// number of its kind within [min, max]; anything else is refused with a reason that quotes the
// text and names the allowed range (the caller adds the option's name).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zqtools {

// Decimal digits, or "0x" and hex digits.  No sign, no spaces, no suffix.
std::optional<uint64_t> parse_unsigned(std::string_view text, uint64_t min, uint64_t max, std::string *error);

// Seconds as decimal digits with an optional fraction of up to three digits ("5", "0.25"),
// returned in milliseconds.
std::optional<uint32_t> parse_seconds(std::string_view text, uint32_t min_ms, uint32_t max_ms,
                                      std::string *error);

} // namespace zqtools
