// SPDX-License-Identifier: MIT
// The V4L2 controls of a virtual camera's video node: the camera terminal and processing unit
// controls its UVC function offers, mapped to V4L2 controls as the uvcvideo driver maps them,
// with the ranges (minimum, maximum, resolution, default) the chip answers from channel 1's
// control block of its configuration record, and the values a host has set since the node appeared.
// A manual control whose automatic mode is on (white balance temperature while automatic white
// balance is on) is flagged inactive, as the driver flags it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testing/uvc_camera_descriptors.h"

namespace vchip {

struct video_control {
    uint32_t id = 0;
    uint32_t type = 0; // V4L2_CTRL_TYPE_*
    std::string name;
    int32_t minimum = 0, maximum = 0, step = 1, default_value = 0;
    uint32_t flags = 0;                                // V4L2_CTRL_FLAG_*
    std::vector<std::pair<int32_t, std::string>> menu; // the menu items offered, by index
    int32_t value = 0;
};

class video_controls {
public:
    // The controls `function` enables; readable and writable as the record's read and write maps
    // say (a control in neither map counts as both).  Each class with a control gets its class
    // control, as V4L2 enumerates them.
    video_controls(const uvc_controls &function, const std::vector<uint8_t> &record);

    // The control `id`; nullptr when there is none.
    const video_control *find(uint32_t id) const;
    // The first control whose id is above `id` (by id order); nullptr at the end.
    const video_control *next_after(uint32_t id) const;
    const std::vector<video_control> &all() const { return controls_; }

    // 0 or the errno a driver answers: EINVAL for an unknown control, EACCES for a write-only one
    // (reading) or a read-only one (writing).
    int get(uint32_t id, int32_t *value) const;
    // Checks `*value` for the control and brings it into range (rounded to the step, clamped),
    // as the driver does; a menu index that is not offered is EINVAL.
    int check(uint32_t id, int32_t *value) const;
    // Sets the control; the controls whose flags changed with it (those it makes active or
    // inactive) go to *flags_changed.
    int set(uint32_t id, int32_t value, std::vector<uint32_t> *flags_changed = nullptr);

private:
    // Flags each manual control inactive while its automatic mode is on; the ids of those whose
    // flag changed go to *changed.
    void follow_automatic_modes(std::vector<uint32_t> *changed);

    std::vector<video_control> controls_; // by id
};

} // namespace vchip
