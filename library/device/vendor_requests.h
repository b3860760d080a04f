// SPDX-License-Identifier: MIT
// The chip's vendor requests: one vocabulary for every file that speaks them.
#pragma once

#include <cstdint>

namespace zq {

inline constexpr uint8_t vendor_out = 0x40; // vendor, host to device
inline constexpr uint8_t vendor_in = 0xC0;  // vendor, device to host

inline constexpr uint8_t request_config = 1;         // configuration record
inline constexpr uint8_t request_gpio = 2;           // GPIO pin words and state
inline constexpr uint8_t request_memory = 3;         // memory window
inline constexpr uint8_t request_device_command = 4; // DFU, FIFO set-up

inline constexpr uint16_t command_enter_dfu = 2;

} // namespace zq
