// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "configurator/xu/video_devices.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

// Lists uvcvideo capture nodes and sends extension-unit requests to them. List opens each node
// just long enough to query it, then reads the descriptors of the USB device above it; the entries
// it returns carry a path, not an open descriptor. GetInfo and SetCur both go through Query, which
// opens that path anew for each request. Node owns the descriptor, so each early return closes it.
class Node {
public:
    explicit Node(const std::string &path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Node() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The USB device directory above a video4linux node: the first ancestor with a descriptors file.
std::vector<std::uint8_t> UsbDescriptorsOf(const fs::path &class_entry) {
    std::error_code error;
    // Resolving the link first matters: parent_path() then climbs the real device tree and not the
    // class directory.
    fs::path dir = fs::canonical(class_entry / "device", error);
    // Tries the resolved directory and up to three ancestors. An error, or no readable file on the
    // way, gives an empty vector, and the device is then listed without units.
    for (int depth = 0; !error && depth < 4 && !dir.empty(); ++depth, dir = dir.parent_path()) {
        std::ifstream file(dir / "descriptors", std::ios::binary);
        if (file)
            return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    return {};
}

int Query(const VideoDevice &device, std::uint8_t unit, std::uint8_t selector, std::uint8_t query,
          std::uint8_t *data, std::uint16_t size) {
    Node node(device.path);
    if (node.fd() < 0)
        return -errno;
    uvc_xu_control_query request{};
    request.unit = unit;
    request.selector = selector;
    request.query = query;
    request.size = size;
    request.data = data;
    // The return value is computed before the destructor of node runs, so closing the descriptor
    // cannot alter the errno reported.
    if (ioctl(node.fd(), UVCIOC_CTRL_QUERY, &request) != 0)
        return -errno;
    return 0;
}

} // namespace

int V4l2VideoDevices::List(std::vector<VideoDevice> *devices) {
    devices->clear();
    const fs::path root = "/sys/class/video4linux";
    std::error_code error;
    if (!fs::exists(root, error))
        return 0; // no video device at all
    std::vector<fs::path> entries;
    for (const auto &entry : fs::directory_iterator(root, error))
        entries.push_back(entry.path());
    if (error)
        return -error.value();
    // video2 before video10
    std::sort(entries.begin(), entries.end(), [](const fs::path &a, const fs::path &b) {
        // A shorter name sorts first; plain text order would put video10 ahead of video2, because
        // '1' is less than '2'.
        const std::string x = a.filename().string(), y = b.filename().string();
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    for (const fs::path &entry : entries) {
        VideoDevice device;
        device.path = "/dev/" + entry.filename().string();
        Node node(device.path);
        // A node that cannot be opened or queried is skipped, not reported, so the list can be
        // empty although the status is 0.
        if (node.fd() < 0)
            continue;
        v4l2_capability caps{};
        if (ioctl(node.fd(), VIDIOC_QUERYCAP, &caps) != 0)
            continue;
        if (std::strncmp(reinterpret_cast<const char *>(caps.driver), "uvcvideo", sizeof caps.driver) != 0)
            continue;
        // capabilities describes the whole device and device_caps just this node. Without the
        // choice, a metadata node of a camera would pass as a capture node.
        const std::uint32_t kinds =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if ((kinds & V4L2_CAP_VIDEO_CAPTURE) == 0)
            continue;
        // The card name is a fixed-size array, so the length is bounded by the array as well as by
        // a terminator.
        device.name.assign(reinterpret_cast<const char *>(caps.card),
                           strnlen(reinterpret_cast<const char *>(caps.card), sizeof caps.card));
        const std::vector<std::uint8_t> descriptors = UsbDescriptorsOf(entry);
        device.units = FindExtensionUnits(descriptors);
        devices->push_back(std::move(device));
    }
    return 0;
}

int V4l2VideoDevices::GetInfo(const VideoDevice &device, std::uint8_t unit, std::uint8_t selector) {
    // The answer byte is dropped; callers learn just whether the control responded.
    std::uint8_t info = 0;
    return Query(device, unit, selector, UVC_GET_INFO, &info, 1);
}

int V4l2VideoDevices::SetCur(const VideoDevice &device, std::uint8_t unit, std::uint8_t selector,
                             std::span<const std::uint8_t> data) {
    // The request structure takes a pointer to non-const bytes, so the caller's read-only data is
    // copied first.
    std::vector<std::uint8_t> copy(data.begin(), data.end());
    return Query(device, unit, selector, UVC_SET_CUR, copy.data(), static_cast<std::uint16_t>(copy.size()));
}

} // namespace orvane
