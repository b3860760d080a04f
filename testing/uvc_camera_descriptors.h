// SPDX-License-Identifier: MIT
// The class-specific descriptors of the ZQ312's UVC function: the VideoControl interface (header,
// camera terminal, processing unit, the chip's extension unit, output terminal) and the
// VideoStreaming interface (input header, one uncompressed format with its frames, colour
// matching), and the chip as it enumerates while its configuration interface is switched off.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "testing/usb_descriptors.h"

namespace vchip {

// guidExtensionCode of the chip's extension unit as it stands in the descriptor.
inline constexpr std::array<uint8_t, 16> zq312_xu_guid{0xC3, 0xFE, 0xF4, 0x53, 0x98, 0x3A, 0xA9, 0xE3,
                                                       0xD0, 0xE0, 0x2F, 0x86, 0x86, 0xD5, 0x1A, 0x4B};

inline constexpr uint8_t camera_terminal_id = 1;
inline constexpr uint8_t processing_unit_id = 2;
inline constexpr uint8_t output_terminal_id = 3;
inline constexpr uint8_t default_extension_unit_id = 4;
inline constexpr uint8_t video_endpoint = 0x81; // bulk IN of the video stream

// What the terminals and units offer (their bmControls, three bytes each) and the analog video
// standards of the processing unit.
struct uvc_controls {
    std::array<uint8_t, 3> camera{0x0A, 0x00, 0x00}; // auto-exposure mode, exposure time
    std::array<uint8_t, 3> processing{0x5B, 0x10,
                                      0x00}; // brightness, contrast, hue, saturation, sharpness, WB auto
    uint8_t video_standards = 0;
};

struct video_frame {
    uint16_t width;
    uint16_t height;
    std::vector<uint32_t> intervals; // 100 ns units, fastest first; the first is the default
};

struct video_format {
    uint32_t fourcc; // the four characters, first one in the lowest byte
    uint8_t bits_per_pixel;
    std::vector<video_frame> frames;
    uint8_t color_primaries = 1;          // BT.709
    uint8_t transfer_characteristics = 1; // BT.709
    uint8_t matrix_coefficients = 4;      // SMPTE 170M
};

// What the UVC function presents: its controls and its one streaming format.
struct uvc_function {
    uvc_controls controls;
    video_format format;
};

// Frames of the same size as one frame with each of their intervals once, in the order the sizes
// and intervals first appear; frames without a size or an interval are left out.
std::vector<video_frame> frames_by_size(const std::vector<video_frame> &frames);

// YUY2 at 1920x1080, 1280x720 and 640x480, 30 frames a second (and 60 for the smaller sizes).
video_format default_video_format();

// Header, camera terminal 1, processing unit 2, extension unit `unit_id` with `guid` (one
// control), output terminal 3 fed by the extension unit.
std::vector<uint8_t> video_control_class_descriptors(uint8_t unit_id, const std::array<uint8_t, 16> &guid,
                                                     const uvc_controls &controls = {});
// Input header for `endpoint`, the uncompressed format, one frame descriptor per frame size and
// the colour matching descriptor.
std::vector<uint8_t> video_streaming_class_descriptors(const video_format &format, uint8_t endpoint);

// What a device's UVC function offers as a host reads it from the class-specific descriptors:
// the camera terminal's and processing unit's controls, the analog video standards and the
// first uncompressed format with its frames.  Nothing when the device has no video streaming
// interface with an uncompressed format and at least one frame.
std::optional<uvc_function> read_uvc_function(const device_spec &spec);

// bUnitID of the extension unit among video control class descriptors, or the default id.
uint8_t extension_unit_id(const std::vector<uint8_t> &video_control_descriptors);

// The ZQ312 with `function` as its UVC function and extension unit `unit_id`.
device_spec zq312_uvc_spec(const uvc_function &function, uint8_t unit_id = default_extension_unit_id);

// A ZQ312 whose video control interface carries the extension unit; with `configuration_interface`
// false the vendor interface is absent (only the UVC function enumerates).
device_spec zq312_camera_spec(uint8_t unit_id, bool configuration_interface);

} // namespace vchip
