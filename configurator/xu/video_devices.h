// SPDX-License-Identifier: MIT
// The system's video capture devices driven by uvcvideo, and the extension-unit requests made on
// them. An interface so that the switch's search logic does not depend on where the devices come
// from; V4l2VideoDevices is the real one (sysfs, video4linux nodes, UVCIOC_CTRL_QUERY).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "configurator/xu/uvc_descriptors.h"

namespace orvane {

struct VideoDevice {
    std::string name;                 // the driver's card name
    std::string path;                 // "/dev/video0"
    std::vector<ExtensionUnit> units; // of the USB device the node belongs to
};

class VideoDevices {
public:
    virtual ~VideoDevices() = default;
    // Capture nodes of uvcvideo in node order; status 0, or a negative errno when the list could
    // not be read at all.
    virtual int List(std::vector<VideoDevice> *devices) = 0;
    // UVC_GET_INFO on control `selector` of unit `unit`: 0 or a negative errno.
    virtual int GetInfo(const VideoDevice &device, std::uint8_t unit, std::uint8_t selector) = 0;
    // UVC_SET_CUR with `data`: 0 or a negative errno.
    virtual int SetCur(const VideoDevice &device, std::uint8_t unit, std::uint8_t selector,
                       std::span<const std::uint8_t> data) = 0;
};

class V4l2VideoDevices : public VideoDevices {
public:
    int List(std::vector<VideoDevice> *devices) override;
    int GetInfo(const VideoDevice &device, std::uint8_t unit, std::uint8_t selector) override;
    int SetCur(const VideoDevice &device, std::uint8_t unit, std::uint8_t selector,
               std::span<const std::uint8_t> data) override;
};

} // namespace orvane
