// SPDX-License-Identifier: MIT
// Streaming from a capture node with memory-mapped buffers, each frame converted to RGB (24 bits
// a pixel, rows of width × 3 bytes) by libv4lconvert.  Counts the frames the device numbered but
// never delivered (dropped) and measures the frame rate from the device's timestamps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video_capture/node_offer.h"

struct v4lconvert_data;

namespace zqvideo {

struct stream_request {
    uint32_t width = 0; // 0: the node's current format
    uint32_t height = 0;
    frame_interval interval; // numerator 0: the node's current rate
    uint32_t buffers = 4;
};

struct rgb_frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // RGB24, width × height × 3
    uint32_t sequence = 0;
    int64_t timestamp_us = 0;
};

class video_stream {
public:
    enum class wait_result { frame, timeout, device_gone, failed };

    // Opens `path`, sets the size and rate (the node picks the nearest it has) and starts
    // streaming; nothing, with the reason in *error, when any step fails (*device_gone, when
    // given, tells whether the node or its device is gone).
    static std::unique_ptr<video_stream> start(const std::string &path, const stream_request &request,
                                               std::string *error, bool *device_gone = nullptr);
    ~video_stream();
    video_stream(const video_stream &) = delete;
    video_stream &operator=(const video_stream &) = delete;

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t fourcc() const { return fourcc_; }
    frame_interval interval() const { return interval_; } // as the node set it

    // Waits up to `timeout_ms` for the next frame and converts it into *frame; the reason in
    // *error when the result is not a frame.
    wait_result next(int timeout_ms, rgb_frame *frame, std::string *error);

    uint64_t frames() const { return frames_; }
    uint64_t dropped() const { return dropped_; }
    // The camera's frames a second between the first and the last frame delivered, by their
    // sequence numbers and timestamps (frames dropped in between count: they were sent); 0
    // before the second frame.
    double measured_fps() const;

private:
    video_stream() = default;
    bool setup(const std::string &path, const stream_request &request, std::string *error);

    int fd_ = -1;
    int setup_errno_ = 0; // what failed the setup
    struct mapping {
        void *start = nullptr;
        size_t length = 0;
    };
    std::vector<mapping> buffers_;
    v4lconvert_data *convert_ = nullptr;
    bool streaming_ = false;
    uint32_t width_ = 0, height_ = 0, fourcc_ = 0, bytes_per_line_ = 0, image_size_ = 0;
    frame_interval interval_;
    uint64_t frames_ = 0, dropped_ = 0;
    uint32_t first_sequence_ = 0, last_sequence_ = 0;
    int64_t first_us_ = 0, last_us_ = 0;
};

} // namespace zqvideo
