// SPDX-License-Identifier: MIT
// The extension-unit switch: finds the ZQ312 among the video capture devices by its extension
// unit (PROPSETID_ZQ312_XU) and either checks that the unit answers (probe) or writes one byte to
// its control 1 (request), which makes the chip bring up its configuration interface. Every step
// is traced into "uvc_xu.txt".
#pragma once

#include <cstdint>
#include <optional>

#include "configurator/xu/uvc_descriptors.h"
#include "configurator/xu/video_devices.h"

namespace orvane {

class XuTrace;

// An opened extension unit: property set and unit (node) number.
struct XuControl {
    Guid set;
    std::uint8_t node;
};

inline constexpr std::uint8_t kAuxInterfaceRequest = 131;
inline constexpr int kStatusNoDevice = 1; // the class of video devices is empty

// 0 when a device carrying the unit was found (and, with set, the value written); otherwise the
// failure of the last attempt.
int enum_set_xu(VideoDevices &devices, XuTrace &trace, std::uint8_t value, bool set);
// The unit number of the first extension unit with `set` that answers the probe.
int find_xu_node(VideoDevices &devices, XuTrace &trace, const VideoDevice &device, const Guid &set,
                 std::uint8_t *node);
int open_xu_control(VideoDevices &devices, XuTrace &trace, const VideoDevice &device, const Guid &set,
                    XuControl *control);
int set_xu_control(VideoDevices &devices, XuTrace &trace, const VideoDevice &device, std::uint8_t value);

// With the system's video devices, or those given.
bool probe_xu();
bool probe_xu(VideoDevices &devices);
int request_aux_interface();
int request_aux_interface(VideoDevices &devices);

} // namespace orvane
