// SPDX-License-Identifier: MIT
// FrameView: shows the last frame, scaled to fit with its proportions kept, on a dark ground.
#pragma once

#include <QImage>
#include <QWidget>

namespace orvane {

class FrameView : public QWidget {
    Q_OBJECT
public:
    explicit FrameView(QWidget *parent = nullptr);
    void Show(const QImage &frame);
    void Clear();
    const QImage &frame() const { return frame_; }
    QSize sizeHint() const override { return {640, 360}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage frame_;
};

} // namespace orvane
