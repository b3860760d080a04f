// SPDX-License-Identifier: MIT
// What a capture node offers: its formats, their discrete frame sizes and each size's frame
// intervals, as VIDIOC_ENUM_FMT, ENUM_FRAMESIZES and ENUM_FRAMEINTERVALS list them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zqvideo {

// Seconds per frame as a fraction: 333333/10000000 is 30.000 frames a second.
struct frame_interval {
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    double fps() const { return numerator == 0 ? 0.0 : static_cast<double>(denominator) / numerator; }
    // The same time a frame, however the fraction is written: 1/30 is 2/60.
    friend bool operator==(const frame_interval &a, const frame_interval &b) {
        return uint64_t{a.numerator} * b.denominator == uint64_t{b.numerator} * a.denominator;
    }
};

struct offered_size {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<frame_interval> intervals;
};

struct offered_format {
    uint32_t fourcc = 0;
    std::string description; // the driver's, "YUYV 4:2:2"
    std::vector<offered_size> sizes;
};

// One size of one format at one of its intervals.
struct offered_row {
    uint32_t fourcc = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    frame_interval interval;
};

struct node_offer {
    std::string card;     // the device's name, "ZQ312 Bridge"
    std::string driver;   // "uvcvideo"
    std::string bus_info; // "usb-0000:00:14.0-1"
    std::vector<offered_format> formats;

    // Every size of every format at each of its intervals, in the order the node lists them.
    std::vector<offered_row> rows() const;
    // Whether some format offers this size at this interval.
    bool offers(uint32_t width, uint32_t height, const frame_interval &interval) const;
};

// Reads the offer of the capture node at `path`; nothing (the reason in *error) when it cannot
// be opened or is no capture device.
std::optional<node_offer> read_node_offer(const std::string &path, std::string *error);

// "YUYV" for V4L2_PIX_FMT_YUYV.
std::string fourcc_text(uint32_t fourcc);

} // namespace zqvideo
