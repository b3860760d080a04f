// The VideoControl class-specific descriptors of the ZQ312's UVC function (header, camera
// terminal, the chip's extension unit, output terminal), and the chip as it enumerates while its
// configuration interface is switched off.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "testing/usb_descriptors.h"

namespace vchip {

// guidExtensionCode of the chip's extension unit as it stands in the descriptor.
inline constexpr std::array<uint8_t, 16> zq312_xu_guid{0xC3, 0xFE, 0xF4, 0x53, 0x98, 0x3A, 0xA9, 0xE3,
                                                      0xD0, 0xE0, 0x2F, 0x86, 0x86, 0xD5, 0x1A, 0x4B};

// Header, input terminal 1, extension unit `unit_id` with `guid` (one control), output terminal.
std::vector<uint8_t> video_control_class_descriptors(uint8_t unit_id, const std::array<uint8_t, 16> &guid);

// A ZQ312 whose video control interface carries the extension unit; with `configuration_interface`
// false the vendor interface is absent (only the UVC function enumerates).
device_spec zq312_camera_spec(uint8_t unit_id, bool configuration_interface);

} // namespace vchip
