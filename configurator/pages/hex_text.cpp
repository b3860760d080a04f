/*
 * Turns the digits after "0x" into a number, ending at the digit limit or the first other
 * character: "0x1Fg" with a limit of 4 gives 31.
 */
#include "configurator/pages/hex_text.h"

std::optional<unsigned> ParseHexText(const QString& text, int max_digits) {
  if (!text.startsWith(QStringLiteral("0x"))) return std::nullopt;
  unsigned value = 0;
  int digits = 0;
  for (int i = 2; i < text.size() && digits < max_digits; ++i, ++digits) {
    const int digit = QStringView(text).mid(i, 1).toString().toInt(nullptr, 16);
    const QChar c = text[i];
    const bool is_hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    // toInt answers 0 for a non-digit, so this test is what tells "g" from "0".
    if (!is_hex) break;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  if (digits == 0) return std::nullopt;
  return value;
}
