// SPDX-License-Identifier: MIT
// How a ZQ312 enumerates with a configuration record stored: the record's vendor and product ids,
// its manufacturer, product and serial-number strings and its bMaxPower for the bus speed, and a
// UVC function built from channel 1's control block (camera and processing-unit controls, video
// standards) and its frame section for that speed (format and frames).
#pragma once

#include <cstdint>
#include <vector>

#include "testing/usb_descriptors.h"
#include "testing/uvc_camera_descriptors.h"

namespace vchip {

// Channel 1's UVC function at `speed_mbps`.  A section without a FourCC or without any frame
// row that has a size and a frame interval gives the default format instead (a streaming
// interface without frames is not a valid UVC function).
uvc_function uvc_function_from_record(const std::vector<uint8_t> &record, int speed_mbps);

// `base` (its place on the bus, speed, bcdDevice and interfaces) as the chip presents itself
// with `record`: ids and strings the record leaves empty keep base's, and the video control and
// streaming interfaces carry the record's UVC function.  An unreadable record leaves base as it is.
device_spec spec_following_record(device_spec base, const std::vector<uint8_t> &record);

} // namespace vchip
