// SPDX-License-Identifier: MIT
#include "configurator/xu/uvc_descriptors.h"

#include <cstdio>

namespace orvane {

namespace {
// Walks a raw USB descriptor block to collect the extension units of its VideoControl interfaces,
// and formats GUIDs as text. The latest interface descriptor sets a flag that decides whether the
// class-specific descriptors after it count. GUIDs keep their descriptor byte order, so matching
// is a plain array comparison and only the text form swaps bytes.
constexpr std::uint8_t kInterfaceDescriptor = 0x04;
constexpr std::uint8_t kClassSpecificInterface = 0x24;
constexpr std::uint8_t kVideoClass = 0x0E;
constexpr std::uint8_t kVideoControlSubclass = 0x01;
constexpr std::uint8_t kVcExtensionUnit = 0x06;
// Covers the unit id at offset 3 and the GUID at offsets 4 to 19, so those reads need no bounds
// check of their own.
constexpr std::size_t kExtensionUnitMinLength = 24;
} // namespace

const Guid kPropsetIdZq312Xu{0xC3, 0xFE, 0xF4, 0x53, 0x98, 0x3A, 0xA9, 0xE3,
                             0xD0, 0xE0, 0x2F, 0x86, 0x86, 0xD5, 0x1A, 0x4B};

std::vector<ExtensionUnit> FindExtensionUnits(std::span<const std::uint8_t> descriptors) {
    std::vector<ExtensionUnit> units;
    bool in_video_control = false;
    std::size_t at = 0;
    while (at + 2 <= descriptors.size()) {
        const std::size_t length = descriptors[at];
        // A length of 0 would keep the walk on the same byte forever; one that runs past the end
        // stops it with the units found so far.
        if (length < 2 || at + length > descriptors.size())
            break;
        const std::uint8_t type = descriptors[at + 1];
        if (type == kInterfaceDescriptor && length >= 7) {
            in_video_control =
                descriptors[at + 5] == kVideoClass && descriptors[at + 6] == kVideoControlSubclass;
        } else if (type == kClassSpecificInterface && in_video_control && length >= kExtensionUnitMinLength &&
                   descriptors[at + 2] == kVcExtensionUnit) {
            ExtensionUnit unit{descriptors[at + 3], {}};
            for (std::size_t i = 0; i < unit.guid.size(); ++i)
                unit.guid[i] = descriptors[at + 4 + i];
            units.push_back(unit);
        }
        at += length;
    }
    return units;
}

std::string GuidText(const Guid &g) {
    char text[40];
    // The first three fields are little-endian, so bytes C3 FE F4 53 print as 53F4FEC3; 38
    // characters and the terminator fit in 40.
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return text;
}

} // namespace orvane
