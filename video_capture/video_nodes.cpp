// SPDX-License-Identifier: MIT
#include "video_capture/video_nodes.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace zqvideo {

// Matches video nodes to a USB device by comparing resolved sysfs paths, then sorts the names by
// length before spelling, which puts numbers in numeric order without parsing them.
bool in_node_order(const std::string &a, const std::string &b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::vector<std::string> video_nodes_of(const std::string &usb_device_dir, const std::string &class_dir) {
    std::vector<std::string> names;
    std::error_code error;
    const fs::path device = fs::canonical(usb_device_dir, error);
    // A device directory that cannot be resolved gives an empty list, not an error.
    if (error)
        return {};
    for (const auto &entry : fs::directory_iterator(class_dir, error)) {
        std::error_code ignored;
        const fs::path function = fs::canonical(entry.path() / "device", ignored);
        // One unresolvable link skips only its own entry.
        if (ignored)
            continue;
        // Compares whole path components, so a device at 1-2 does not claim a node below 1-2.3.
        const auto [end, rest] =
            std::mismatch(device.begin(), device.end(), function.begin(), function.end());
        if (end == device.end() && rest != function.end()) // strictly below the USB device
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end(), in_node_order);
    std::vector<std::string> nodes;
    for (const std::string &name : names)
        nodes.push_back("/dev/" + name);
    return nodes;
}

} // namespace zqvideo
