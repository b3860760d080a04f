// SPDX-License-Identifier: MIT
// A plausible configuration record for a virtual chip that a person looks at (the launcher),
// filled in from the chip's descriptors.
#pragma once

#include <cstdint>
#include <vector>

#include "testing/usb_descriptors.h"

namespace vchip {

std::vector<uint8_t> demo_record(const device_spec &spec, uint16_t record_length);

} // namespace vchip
