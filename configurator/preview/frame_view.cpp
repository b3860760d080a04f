// SPDX-License-Identifier: MIT
#include "configurator/preview/frame_view.h"

#include <QPainter>

namespace orvane {

// Paints the last frame given to Show centred in the widget, or plain ground when there is none.
// Show and Clear only store the image and request a repaint; paintEvent does the scaling.
FrameView::FrameView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewFrame"));
    setMinimumSize(320, 180);
    // Qt no longer erases the background, so paintEvent has to fill every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FrameView::Show(const QImage &frame) {
    frame_ = frame;
    update();
}

void FrameView::Clear() {
    frame_ = QImage();
    update();
}

void FrameView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QColor ground(32, 32, 32);
    if (frame_.isNull()) {
        painter.fillRect(rect(), ground);
        return;
    }
    // A 1920x1080 frame in an 800x600 widget becomes 800x450, drawn at y = 75.
    const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    // The ground around the picture only: the picture covers the rest.
    const QRegion around = QRegion(rect()).subtracted(QRegion(target));
    for (const QRect &part : around)
        painter.fillRect(part, ground);
    painter.drawImage(target, frame_);
}

} // namespace orvane
