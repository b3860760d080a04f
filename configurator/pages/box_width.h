// SPDX-License-Identifier: MIT
// Boxes wide enough for the widest value their field can hold, so that a narrow window scrolls
// instead of cutting a value down to digits that read as another number.
#pragma once

#include <QString>

class QLineEdit;

// The widest decimal text of a field of `bytes` bytes, signed or not ("-2147483648", "65535").
QString WidestDecimal(int bytes, bool is_signed);

// Gives `box` a minimum width that shows `widest` whole.
void FitBoxTo(QLineEdit *box, const QString &widest);
