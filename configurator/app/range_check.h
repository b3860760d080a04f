// The range check applied when a page saves a numeric box into its member: the text must be a
// decimal integer within [low, high]. A failure shows one message ("Enter an integer between
// <low> and <high>.", caption "Orvane") and gives nothing.
#pragma once

#include <optional>

class QLineEdit;

std::optional<unsigned> CheckedUnsigned(QLineEdit* box, unsigned low, unsigned high);
// The same for signed members: an optional minus sign, then decimal digits.
std::optional<long long> CheckedInteger(QLineEdit* box, long long low, long long high);
