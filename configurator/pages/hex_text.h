// Hexadecimal texts of the General Config page: "0x" (lower case) followed by hexadecimal digits,
// of which at most `max_digits` are taken.
#pragma once

#include <QString>
#include <optional>

// The value of the first max_digits digits; nothing when the prefix or the first digit is missing.
std::optional<unsigned> ParseHexText(const QString& text, int max_digits);
