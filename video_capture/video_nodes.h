// SPDX-License-Identifier: MIT
// The video4linux capture nodes that belong to a USB device, found through sysfs: a node whose
// "device" link leads below the device's directory is one of its functions, as uvcvideo
// registers them.
#pragma once

#include <string>
#include <vector>

namespace zqvideo {

// Whether node `a` comes before node `b` in node order: video2 before video10.
bool in_node_order(const std::string &a, const std::string &b);

// "/dev/videoN" of every node below `usb_device_dir` (e.g. /sys/bus/usb/devices/1-2), in node
// order (video2 before video10).  `class_dir` is where the kernel lists the nodes.
std::vector<std::string> video_nodes_of(const std::string &usb_device_dir,
                                        const std::string &class_dir = "/sys/class/video4linux");

} // namespace zqvideo
