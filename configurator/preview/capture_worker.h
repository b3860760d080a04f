// SPDX-License-Identifier: MIT
// CaptureWorker: streams a video node in a thread of its own and hands each frame, converted to
// RGB, to the window's thread as a QImage.  The window gets at most one frame at a time: frames
// that arrive while it still paints the last are captured and counted but not handed over.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <thread>

#include "video_capture/video_stream.h"

namespace orvane {

class CaptureWorker : public QObject {
    Q_OBJECT
public:
    explicit CaptureWorker(QObject *parent = nullptr);
    ~CaptureWorker() override;
    CaptureWorker(const CaptureWorker &) = delete;
    CaptureWorker &operator=(const CaptureWorker &) = delete;

    // Stops a stream that runs, then streams `node` at `request`.
    void Start(const QString &node, const zqvideo::stream_request &request);
    // Returns once the stream has stopped.
    void Stop();
    // The last frame handed over was shown; the next may come.
    void FrameShown() { in_flight_ = false; }

signals:
    void started(unsigned width, unsigned height, double configuredFps);
    void frameReady(const QImage &image, double measuredFps, quint64 frames, quint64 dropped);
    void failed(const QString &reason);
    void deviceLeft();

private:
    void Run(std::string node, zqvideo::stream_request request);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> in_flight_{false};
};

} // namespace orvane
