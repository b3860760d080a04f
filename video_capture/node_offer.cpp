// SPDX-License-Identifier: MIT
#include "video_capture/node_offer.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zqvideo {
namespace {

// Reads what a V4L2 capture node can deliver and answers questions about it. read_node_offer opens
// the node, checks its capabilities and walks three nested enumerations: formats, the sizes of
// each, the intervals of each size. The result is a plain tree that needs no open device; rows()
// flattens it, and offers() searches those rows.
std::string text_of(const uint8_t *bytes, size_t size) {
    return std::string(reinterpret_cast<const char *>(bytes),
                       strnlen(reinterpret_cast<const char *>(bytes), size));
}

std::vector<frame_interval> intervals_of(int fd, uint32_t fourcc, uint32_t width, uint32_t height) {
    std::vector<frame_interval> intervals;
    v4l2_frmivalenum e{};
    e.pixel_format = fourcc;
    e.width = width;
    e.height = height;
    // The index starts at 0 and rises until the driver refuses it. A stepwise or continuous range
    // ends the loop too, so only discrete intervals are listed.
    for (; ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e) == 0 && e.type == V4L2_FRMIVAL_TYPE_DISCRETE; ++e.index)
        intervals.push_back({e.discrete.numerator, e.discrete.denominator});
    return intervals;
}

std::vector<offered_size> sizes_of(int fd, uint32_t fourcc) {
    std::vector<offered_size> sizes;
    v4l2_frmsizeenum e{};
    e.pixel_format = fourcc;
    // Sizes given as a range are left out in the same way, which leaves the format with an empty
    // list.
    for (; ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e) == 0 && e.type == V4L2_FRMSIZE_TYPE_DISCRETE; ++e.index)
        sizes.push_back({e.discrete.width, e.discrete.height,
                         intervals_of(fd, fourcc, e.discrete.width, e.discrete.height)});
    return sizes;
}

} // namespace

// A size without listed intervals contributes no row, so offers() cannot find it either.
std::vector<offered_row> node_offer::rows() const {
    std::vector<offered_row> rows;
    for (const offered_format &f : formats)
        for (const offered_size &s : f.sizes)
            for (const frame_interval &i : s.intervals)
                rows.push_back({f.fourcc, s.width, s.height, i});
    return rows;
}

// The format is not compared, and intervals match by value: a request for 1/30 finds a row of
// 2/60.
bool node_offer::offers(uint32_t width, uint32_t height, const frame_interval &interval) const {
    for (const offered_row &r : rows())
        if (r.width == width && r.height == height && r.interval == interval)
            return true;
    return false;
}

std::optional<node_offer> read_node_offer(const std::string &path, std::string *error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    node_offer offer;
    v4l2_capability caps{};
    // device_caps describes this very node, while capabilities covers the whole device, whose
    // other nodes may do other things. A failed query counts as no capabilities and is refused
    // below.
    const uint32_t kinds = ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0            ? 0
                           : (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps
                                                                             : caps.capabilities;
    if ((kinds & V4L2_CAP_VIDEO_CAPTURE) == 0 || (kinds & V4L2_CAP_STREAMING) == 0) {
        ::close(fd);
        *error = path + " is no video capture device that streams";
        return std::nullopt;
    }
    // The kernel's text fields have a fixed size, so text_of stops at the first zero or at the
    // field's end.
    offer.card = text_of(caps.card, sizeof caps.card);
    offer.driver = text_of(caps.driver, sizeof caps.driver);
    offer.bus_info = text_of(caps.bus_info, sizeof caps.bus_info);
    v4l2_fmtdesc d{};
    d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (; ioctl(fd, VIDIOC_ENUM_FMT, &d) == 0; ++d.index)
        offer.formats.push_back(
            {d.pixelformat, text_of(d.description, sizeof d.description), sizes_of(fd, d.pixelformat)});
    ::close(fd);
    return offer;
}

std::string fourcc_text(uint32_t fourcc) {
    std::string text;
    // The first character sits in the lowest byte: 0x56595559 gives 59, 55, 59, 56 in hex, which
    // is "YUYV".
    for (int i = 0; i < 4; ++i)
        text += static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    return text;
}

} // namespace zqvideo
