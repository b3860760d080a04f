// SPDX-License-Identifier: MIT
#include "configurator/preview/capture_worker.h"

#include <memory>
#include <utility>

namespace orvane {

namespace {

// How long a wait for a frame lasts before the worker looks whether it should stop.
constexpr int kWaitSliceMs = 100;

// A QImage over a frame's pixels, which it owns from then on.
QImage ImageOf(zqvideo::rgb_frame &&frame) {
    // The QImage does not copy the pixels, so they move to a heap vector that its cleanup function
    // deletes with the last copy of the image. The line length is passed because rows are packed:
    // 642 pixels take 1926 bytes, where QImage would otherwise assume 1928.
    auto *pixels = new std::vector<uint8_t>(std::move(frame.pixels));
    return QImage(
        pixels->data(), static_cast<int>(frame.width), static_cast<int>(frame.height),
        static_cast<qsizetype>(frame.width) * 3, QImage::Format_RGB888,
        [](void *owned) { delete static_cast<std::vector<uint8_t> *>(owned); }, pixels);
}

} // namespace

CaptureWorker::CaptureWorker(QObject *parent) : QObject(parent) {}

CaptureWorker::~CaptureWorker() {
    Stop();
}

void CaptureWorker::Start(const QString &node, const zqvideo::stream_request &request) {
    // The old thread must be joined before stop_ is cleared, or it would run on; assigning to a
    // std::thread that is still joinable ends the program.
    Stop();
    stop_ = false;
    in_flight_ = false;
    thread_ = std::thread([this, path = node.toStdString(), request] { Run(path, request); });
}

void CaptureWorker::Stop() {
    // Run sees the flag after its current wait, so the join can block for about one wait slice. A
    // second call finds nothing to join.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void CaptureWorker::Run(std::string node, zqvideo::stream_request request) {
    std::string error;
    bool gone = false;
    const auto stream = zqvideo::video_stream::start(node, request, &error, &gone);
    if (!stream) {
        if (gone)
            emit deviceLeft();
        else
            emit failed(QString::fromStdString(error));
        return;
    }
    emit started(stream->width(), stream->height(), stream->interval().fps());
    while (!stop_) {
        zqvideo::rgb_frame frame;
        switch (stream->next(kWaitSliceMs, &frame, &error)) {
        case zqvideo::video_stream::wait_result::frame:
            // exchange returns the old value: true means the window still holds a frame, so this
            // one is only counted.
            if (!in_flight_.exchange(true))
                emit frameReady(ImageOf(std::move(frame)), stream->measured_fps(), stream->frames(),
                                stream->dropped());
            break;
        case zqvideo::video_stream::wait_result::timeout:
            break;
        case zqvideo::video_stream::wait_result::device_gone:
            emit deviceLeft();
            return;
        case zqvideo::video_stream::wait_result::failed:
            emit failed(QString::fromStdString(error));
            return;
        }
    }
}

} // namespace orvane
