// SPDX-License-Identifier: MIT
// PreviewDialog ("Preview"): the video of the chip a record came from.  The chip's video node is
// found below its USB device in sysfs.  A table lists the rows of the record's frame table beside
// what the node offers, and marks the rows the node does not offer (a record written but not yet
// taken, since the chip takes it when it enumerates again).  The chosen row streams in a worker
// thread; the dialog shows the frames, the configured and the measured frame rate and the frames
// dropped, saves a snapshot as PNG, and says so when the chip leaves the bus, resuming when it is
// back.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>
#include <vector>

#include "configurator/preview/capture_worker.h"
#include "configurator/preview/preview_source.h"
#include "video_capture/node_offer.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace orvane {

class FrameView;

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreviewDialog(PreviewSource source, QWidget *parent = nullptr,
                           const QString &devices_dir = QStringLiteral("/sys/bus/usb/devices"));
    ~PreviewDialog() override;

    // The frame shown last as a PNG file; false with the reason in *error.
    bool SaveSnapshot(const QString &path, QString *error) const;
    // The record changed (read again, or written): its rows replace those shown.
    void SetSource(PreviewSource source);
    // Streams the table's row `row` when the node offers it.
    void StreamRow(int row);

    FrameView *view() const { return view_; }
    QTableWidget *table() const { return table_; }
    QString statusText() const;
    QString rateText() const;
    bool streaming() const { return streaming_; }
    quint64 framesShown() const { return frames_shown_; }
    // Frames the stream delivered up to the last one shown (those not shown included).
    quint64 framesCaptured() const { return frames_captured_; }

private:
    struct Row {
        int record_row = -1; // -1: only the node offers it
        std::uint32_t width = 0, height = 0;
        zqvideo::frame_interval interval;
        bool offered = false;
    };

    void LookForCamera();
    void FillTable();
    void Stream(const Row &row);
    void OnStarted(unsigned width, unsigned height, double configured_fps);
    void OnFrame(const QImage &image, double measured_fps, quint64 frames, quint64 dropped);
    void OnDeviceLeft();
    void OnFailed(const QString &reason);
    void AskSnapshot();
    void SetStatus(const QString &text);

    PreviewSource source_;
    QString devices_dir_;
    QString node_;
    std::optional<zqvideo::node_offer> offer_;
    std::vector<Row> rows_;
    std::optional<Row> wanted_; // what streams, or streamed before the chip left
    bool streaming_ = false;
    double configured_fps_ = 0;
    quint64 frames_shown_ = 0;
    quint64 frames_captured_ = 0;
    QElapsedTimer rate_shown_; // when the rate line was written last

    QLabel *status_;
    QTableWidget *table_;
    FrameView *view_;
    QLabel *rate_;
    QPushButton *snapshot_;
    QTimer look_again_;
    CaptureWorker worker_;
};

} // namespace orvane
