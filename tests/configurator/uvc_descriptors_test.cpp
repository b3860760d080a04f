// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "configurator/xu/uvc_descriptors.h"

using namespace orvane;

namespace {

// Builds USB descriptor bytes by hand and checks that FindExtensionUnits reports the extension
// units of a VideoControl interface, in order, and nothing from other interfaces or cut-off data.
// Small helpers each make one descriptor, and Append joins them into the flat byte stream that is
// walked.
std::vector<std::uint8_t> Interface(std::uint8_t cls, std::uint8_t subclass) {
    return {9, 0x04, 0, 0, 0, cls, subclass, 0, 0};
}

std::vector<std::uint8_t> ExtensionUnitDescriptor(std::uint8_t id, const Guid &guid) {
    // The length 26 is these 4 bytes, the 16 of the GUID and the 6 appended last; it must change
    // with them.
    std::vector<std::uint8_t> d{26, 0x24, 0x06, id};
    d.insert(d.end(), guid.begin(), guid.end());
    d.insert(d.end(), {1, 1, 2, 1, 0, 0}); // controls, pins, source, bControlSize, bmControls, iExtension
    return d;
}

void Append(std::vector<std::uint8_t> &to, const std::vector<std::uint8_t> &more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(UvcDescriptors, GuidTextSwapsTheFirstThreeFields) {
    EXPECT_EQ(GuidText(kPropsetIdZq312Xu), "{53F4FEC3-3A98-E3A9-D0E0-2F8686D51A4B}");
}

TEST(UvcDescriptors, FindsExtensionUnitsOfVideoControlOnly) {
    const Guid other{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<std::uint8_t> d{18, 0x01, 0x20, 0x03}; // device descriptor head
    d.resize(18, 0);
    Append(d, {9, 0x02, 0, 0, 2, 1, 0, 0x80, 50}); // configuration
    Append(d, Interface(0x0E, 0x01));              // VideoControl
    Append(d, ExtensionUnitDescriptor(3, other));
    Append(d, ExtensionUnitDescriptor(6, kPropsetIdZq312Xu));
    Append(d, Interface(0x0E, 0x02));                         // VideoStreaming
    Append(d, ExtensionUnitDescriptor(9, kPropsetIdZq312Xu)); // subtype 6 means something else here
    Append(d, Interface(0xFF, 0x00));
    const auto units = FindExtensionUnits(d);
    // Both units count, whatever their GUID; picking the chip's own is left to the caller.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].unit_id, 3);
    EXPECT_EQ(units[0].guid, other);
    EXPECT_EQ(units[1].unit_id, 6);
    EXPECT_EQ(units[1].guid, kPropsetIdZq312Xu);
}

TEST(UvcDescriptors, TruncatedDescriptorsEndTheWalk) {
    std::vector<std::uint8_t> d = Interface(0x0E, 0x01);
    auto unit = ExtensionUnitDescriptor(6, kPropsetIdZq312Xu);
    unit.resize(20); // bLength says 26
    Append(d, unit);
    EXPECT_TRUE(FindExtensionUnits(d).empty());
    // A length of 0 would never move the walk forward, so it has to end there.
    const std::vector<std::uint8_t> zero_length{0, 0x24, 0x06};
    EXPECT_TRUE(FindExtensionUnits(zero_length).empty());
}

} // namespace
