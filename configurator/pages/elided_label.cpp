// SPDX-License-Identifier: MIT
#include "configurator/pages/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace orvane {

// Draws a single line that is shortened at paint time, while QLabel keeps the full text. The
// Ignored policy makes layouts disregard the width hint, so a long text can't push the window
// wider. QLabel::setText is not virtual, so the tooltip follows the text only when setText is
// called on an ElidedLabel.
ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString &text) {
    QLabel::setText(text);
    setToolTip(text);
}

// Leaves the text out of the width, so the label can shrink to its margins.
QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // QLabel's own painting is not called, so the style's background has to be drawn here.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QRect room = contentsRect();
    // Cut anew at each paint, so a resize shows more or less of the text.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace orvane
