// SPDX-License-Identifier: MIT
#include "configurator/pages/box_width.h"

#include <QFontMetrics>
#include <QLineEdit>

#include <cstdint>

QString WidestDecimal(int bytes, bool is_signed) {
    const int bits = bytes * 8;
    if (is_signed)
        return QString::number(-(std::int64_t{1} << (bits - 1)));
    return QString::number((std::uint64_t{1} << bits) - 1);
}

void FitBoxTo(QLineEdit *box, const QString &widest) {
    // A line edit's size hint is the width of 17 'x' plus its frame and margins; what is left after
    // taking the 17 'x' away is what the box needs besides its text.
    const QFontMetrics metrics(box->font());
    const int frame = box->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    box->setMinimumWidth(metrics.horizontalAdvance(widest) + frame);
}
