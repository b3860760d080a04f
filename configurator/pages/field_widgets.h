// SPDX-License-Identifier: MIT
// Small helpers the pages build their controls with: lists filled from the record module's texts,
// boxes that take digits only, text boxes that refuse text past the room of their field (and
// say so at the field), and widths that fit the values a box holds.
#pragma once

#include <QString>
#include <string_view>

#include "config_record/display_texts.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace orvane {

void Fill(QComboBox *list, zq::record::texts::TextList texts);
QString Text(std::string_view text);

// Digits only (and, with `point`, one decimal point); anything else is not taken.
QLineEdit *DigitsOnly(QLineEdit *box, bool point = false);

// A box for a text of at most `limit` UTF-16 code units, and a label beside it that shows how
// many it holds ("12 of 31"). Typing or pasting past the limit is refused as a whole (never cut)
// and the label says so. Returns the row that holds both.
QWidget *LimitedText(QLineEdit *box, int limit);

// Widths: at least what `widest` needs, at most `wider_by` times that, so boxes neither cut their
// values in a narrow window nor stretch across a wide one.
void FitBoxTo(QLineEdit *box, const QString &widest, double wider_by = 1.5);
// The widest decimal text of a field of `bytes` bytes, signed or not ("-2147483648", "65535").
QString WidestDecimal(int bytes, bool is_signed);
// A list no wider than its longest entry needs.
void FitListToEntries(QComboBox *list);

} // namespace orvane
