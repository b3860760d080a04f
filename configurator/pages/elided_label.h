// SPDX-License-Identifier: MIT
// ElidedLabel: one line of text that never widens or heightens its window: when the line is too
// long for the room it has, it ends in "…" and the whole text is its tooltip. text() is always
// the whole text.
#pragma once

#include <QLabel>

namespace orvane {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace orvane
