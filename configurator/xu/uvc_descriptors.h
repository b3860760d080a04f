// SPDX-License-Identifier: MIT
// UVC extension units in a USB device's descriptors (the sysfs "descriptors" file: the device
// descriptor followed by the configuration descriptors).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane {

using Guid = std::array<std::uint8_t, 16>; // as it stands in a descriptor (first three fields little-endian)

struct ExtensionUnit {
    std::uint8_t unit_id;
    Guid guid;
};

// The ZQ312's extension unit, {53F4FEC3-3A98-E3A9-D0E0-2F8686D51A4B}.
extern const Guid kPropsetIdZq312Xu;

// Every VC_EXTENSION_UNIT of the VideoControl interfaces, in descriptor order. Truncated or
// malformed descriptors end the walk; nothing beyond the given bytes is read.
std::vector<ExtensionUnit> FindExtensionUnits(std::span<const std::uint8_t> descriptors);

// Registry form: "{53F4FEC3-3A98-E3A9-D0E0-2F8686D51A4B}".
std::string GuidText(const Guid &guid);

} // namespace orvane
