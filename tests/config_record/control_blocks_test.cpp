// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "config_record/control_blocks.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

// Checks how a channel's control block packs camera and processing flags, numeric ranges and the
// power line frequency. StoreControlFlags turns flags into a read map, a write map and bmControls
// fields, and LoadControlFlags gets the flags back from the maps. The range tests write through
// SetRange or SetRangeValue and compare raw bytes at offsets from BlockOf. Two further tests
// compare the library's tables with a bit assignment written out here and with the size of the
// block. Tests that need a record use the one channel index in kChannel.
constexpr int kChannel = 2;

// The block's place depends on the layout, so the tests add their offsets to this result and not
// to a fixed number.
std::size_t BlockOf(const ConfigRecord &r) {
    return ControlBlockOffset(r.layout(), kChannel);
}

// Focus (Absolute) and Focus (Auto) share map bit 6. The auto flag is stored later and overwrites
// the bit, so absolute alone ends with bit 6 clear, while bmControls D5 still follows the absolute
// flag. Loading fills both flags from bit 6, so in the first case absolute was stored as true and
// reads back as false.
TEST(config_record_ControlFlags, FocusAutoDecidesTheSharedBit) {
    struct Case {
        bool focus_abs;
        bool focus_auto;
        bool bit6;
        bool camera_d5;
    };
    for (const Case &c : {Case{true, false, false, true}, Case{false, true, true, false},
                          Case{true, true, true, true}, Case{false, false, false, false}}) {
        auto rec = testing::FilledRecord(4064, 0);
        ControlFlags flags;
        flags[CameraControl::kFocusAbsolute].read = c.focus_abs;
        flags[CameraControl::kFocusAuto].read = c.focus_auto;
        StoreControlFlags(rec, kChannel, flags);
        EXPECT_EQ(((ReadMap(rec, kChannel) >> 6) & 1) != 0, c.bit6);
        EXPECT_EQ(((CameraControls(rec, kChannel) >> 5) & 1) != 0, c.camera_d5);
        const ControlFlags back = LoadControlFlags(rec, kChannel);
        EXPECT_EQ(back[CameraControl::kFocusAbsolute].read, c.bit6);
        EXPECT_EQ(back[CameraControl::kFocusAuto].read, c.bit6);
    }
}

// Each control alone, in the Read column and in the Write column: its map bit goes to that map
// only, and its bmControls bit is set either way.
TEST(config_record_ControlFlags, EachControlSetsItsMapBitAndBmControlsBit) {
    for (bool write_column : {false, true}) {
        for (std::size_t i = 0; i < kCameraControlCount; ++i) {
            // A fresh record for each control keeps the bits of one from hiding a mistake in the
            // next.
            auto rec = testing::FilledRecord(4064, 0);
            ControlFlags flags;
            (write_column ? flags.camera[i].write : flags.camera[i].read) = true;
            StoreControlFlags(rec, kChannel, flags);
            const ControlBit &bit = CameraControlBits()[i];
            // Focus (Absolute) alone leaves bit 6 clear: Focus (Auto), stored after it, owns the bit.
            const bool overruled = static_cast<CameraControl>(i) == CameraControl::kFocusAbsolute;
            const std::uint32_t expected_map = overruled ? 0 : 1u << bit.map_bit;
            EXPECT_EQ(ReadMap(rec, kChannel), write_column ? 0 : expected_map) << bit.label;
            EXPECT_EQ(WriteMap(rec, kChannel), write_column ? expected_map : 0) << bit.label;
            // Focus (Auto) has no bmControls bit of its own, so zero is expected for it.
            EXPECT_EQ(CameraControls(rec, kChannel), bit.bm ? 1u << *bit.bm : 0u) << bit.label;
            EXPECT_EQ(ProcessingControls(rec, kChannel), 0u);
        }
        for (std::size_t i = 0; i < kProcessingControlCount; ++i) {
            auto rec = testing::FilledRecord(4064, 0);
            ControlFlags flags;
            (write_column ? flags.processing[i].write : flags.processing[i].read) = true;
            StoreControlFlags(rec, kChannel, flags);
            const ControlBit &bit = ProcessingControlBits()[i];
            // Processing controls share no map bits, so no exception like the one for focus is
            // needed.
            const std::uint32_t expected_map = 1u << bit.map_bit;
            EXPECT_EQ(ReadMap(rec, kChannel), write_column ? 0 : expected_map) << bit.label;
            EXPECT_EQ(WriteMap(rec, kChannel), write_column ? expected_map : 0) << bit.label;
            // bm can be dereferenced without a check because each processing control has a
            // bmControls bit, as the table in the next test spells out.
            EXPECT_EQ(ProcessingControls(rec, kChannel), 1u << *bit.bm) << bit.label;
            EXPECT_EQ(CameraControls(rec, kChannel), 0u);
        }
    }
}

// The complete assignment, written out independently of the library's tables.
TEST(config_record_ControlFlags, BitAssignmentsOfEveryControl) {
    struct Case {
        const char *label;
        int map_bit;
        int bm; // -1: no bmControls bit
    };
    // Bit 6 appears twice and bit 4 is missing, so these 15 controls use 14 map bits. With the 17
    // processing controls on bits 15 to 31, that makes 31 of the 32 bits.
    const Case camera[] = {{"Auto Exposure Mode", 0, 1},       {"Auto Exposure Priority", 1, 2},
                           {"Exposure Time (Absolute)", 2, 3}, {"Exposure Time (Relative)", 3, 4},
                           {"Focus (Absolute)", 6, 5},         {"Focus (Auto)", 6, -1},
                           {"Focus (Relative)", 5, 6},         {"Iris (Absolute)", 7, 7},
                           {"Iris (Relative)", 8, 8},          {"Zoom (Absolute)", 9, 9},
                           {"Zoom (Relative)", 10, 10},        {"Pantilt (Absolute)", 11, 11},
                           {"Pantilt (Relative)", 12, 12},     {"Roll (Absolute)", 13, 13},
                           {"Roll (Relative)", 14, 14}};
    // Labels have to match the library's table letter for letter, spelling included, and the order
    // counts too, because both tables are walked by the same index.
    const Case processing[] = {{"Brightness", 16, 0},
                               {"Contrast", 17, 1},
                               {"Hue", 20, 2},
                               {"Saturation", 21, 3},
                               {"Sharpness", 22, 4},
                               {"Gamma", 23, 5},
                               {"White Balance Temperature", 24, 6},
                               {"White Balance Component", 26, 7},
                               {"Backlight Compensation", 15, 8},
                               {"Gain", 18, 9},
                               {"Power Line Frequencey", 19, 10},
                               {"Hue (Auto)", 30, 11},
                               {"White Balance Temperatur (Auto)", 25, 12},
                               {"White Balance Component (Auto)", 27, 13},
                               {"Digital Multiplier", 28, 14},
                               {"Digital Multiplier Limit", 29, 15},
                               {"Analog Video Standard", 31, 16}};
    auto check = [](std::span<const ControlBit> table, std::span<const Case> expected) {
        // A failed ASSERT returns from the lambda, not from the test. It keeps the loop from
        // indexing past the end of expected, and the second table is still checked.
        ASSERT_EQ(table.size(), expected.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table[i].label, expected[i].label) << i;
            EXPECT_EQ(table[i].map_bit, expected[i].map_bit) << expected[i].label;
            EXPECT_EQ(table[i].bm.has_value() ? int{*table[i].bm} : -1, expected[i].bm) << expected[i].label;
        }
    };
    check(CameraControlBits(), camera);
    check(ProcessingControlBits(), processing);
}

// The two maps are updated bit by bit, so bit 4, which no control owns, survives from a background
// of ones and of zeros alike. The bmControls fields are rebuilt as a whole, so whatever they held
// before is lost.
TEST(config_record_ControlFlags, StoreRebuildsBmControlsAndKeepsBitsItDoesNotOwn) {
    auto rec = testing::FilledRecord(4064, 0xFF);
    ControlFlags flags;
    flags[CameraControl::kZoomAbsolute].write = true;
    flags.video_standards[1] = true;
    flags.video_standards[2] = true;
    StoreControlFlags(rec, kChannel, flags);
    EXPECT_EQ(ReadMap(rec, kChannel), 1u << 4) << "bit 4 is never cleared";
    EXPECT_EQ(WriteMap(rec, kChannel), (1u << 4) | (1u << 9));
    EXPECT_EQ(CameraControls(rec, kChannel), 1u << 9) << "derived from scratch, D0 and D15-D23 cleared";
    EXPECT_EQ(ProcessingControls(rec, kChannel), 0u);
    // Standards 1 and 2 become bits 1 and 2, which is 0x06. Bits 0, 3, 4 and 5 started as ones and
    // are cleared.
    EXPECT_EQ(VideoStandards(rec, kChannel), 0xC0 | 0x06) << "bits 6 and 7 left as read";
    EXPECT_EQ(rec.Byte(BlockOf(rec) + 15), 0xFF) << "byte 15 is not the flags' business";

    auto zero = testing::FilledRecord(4064, 0);
    flags = ControlFlags{};
    flags[CameraControl::kAutoExposureMode].read = true;
    StoreControlFlags(zero, kChannel, flags);
    EXPECT_EQ(ReadMap(zero, kChannel), 1u) << "bit 4 is never set either";
}

// Both maps survive a load and a store unchanged: bit 4 is left as found, and bit 6 is stable
// because loading gives the two focus flags the same value. The bmControls fields are not compared
// with the original, since arbitrary bytes there need not agree with the maps and the store
// rebuilds them.
TEST(config_record_ControlFlags, LoadReadsEveryFlagBack) {
    auto rec = testing::RandomRecord(4064, 7);
    const ControlFlags loaded = LoadControlFlags(rec, kChannel);
    auto stored = rec;
    StoreControlFlags(stored, kChannel, loaded);
    EXPECT_EQ(LoadControlFlags(stored, kChannel), loaded);
    EXPECT_EQ(ReadMap(stored, kChannel), ReadMap(rec, kChannel));
    EXPECT_EQ(WriteMap(stored, kChannel), WriteMap(rec, kChannel));
}

// A Range lists default, resolution, minimum and maximum, and the values lie in the block in that
// order. Width and sign belong to the field, so the cases below pair values that fit with values
// that are cut or negative.
TEST(config_record_RangeFields, WidthsSignednessAndPlaces) {
    auto rec = testing::FilledRecord(4064, 0);
    const std::size_t block = BlockOf(rec);
    // The field is two bytes wide and the setter cuts the value without an error: 70000 - 65536 =
    // 4464 remains.
    SetRange(rec, kChannel, ranges::kFocusAbs, Range{70000, 10, 10, 100});
    EXPECT_EQ(GetRange(rec, kChannel, ranges::kFocusAbs), (Range{4464, 10, 10, 100}));
    EXPECT_EQ(rec.ReadLe(block + 32, 2), 4464u);

    // A field with two components stores them side by side for each item. The pan minimum is item
    // 2 of component 0, so its index is 2 * 2 + 0 = 4, and at four bytes a value it lies 16 bytes
    // into the field that starts at 76.
    SetRangeValue(rec, kChannel, ranges::kPanTiltAbs, RangeIndex(ranges::kPanTiltAbs, RangeItem::kMinimum, 0),
                  -36000);
    EXPECT_EQ(rec.ReadLe(block + 76 + 16, 4), static_cast<std::uint32_t>(-36000));
    EXPECT_EQ(GetRange(rec, kChannel, ranges::kPanTiltAbs, 0).minimum, -36000);

    // Component 0 is blue and component 1 is red. The pairs start at 212 with the two defaults,
    // and three pairs of 4 bytes later come the maxima, at 224 and 226.
    SetRange(rec, kChannel, ranges::kWbComponent, Range{1, 2, 3, 4000}, 0);
    SetRange(rec, kChannel, ranges::kWbComponent, Range{5, 6, 7, 6500}, 1);
    EXPECT_EQ(rec.ReadLe(block + 224, 2), 4000u) << "blue maximum";
    EXPECT_EQ(rec.ReadLe(block + 226, 2), 6500u) << "red maximum";
    EXPECT_EQ(rec.ReadLe(block + 214, 2), 5u) << "red default follows blue default";

    // In 16 bits, -5 is 65536 - 5 = 0xFFFB, and the getter has to extend the sign to return -5.
    // Roll holds a single value, which is why index 1 throws at the end of this test.
    SetRangeValue(rec, kChannel, ranges::kRollAbs, 0, -5);
    EXPECT_EQ(rec.ReadLe(block + 124, 2), 0xFFFBu);
    EXPECT_EQ(GetRangeValue(rec, kChannel, ranges::kRollAbs, 0), -5);

    SetRange(rec, kChannel, ranges::kBrightness, Range{-64, 1, -128, 127});
    EXPECT_EQ(GetRange(rec, kChannel, ranges::kBrightness), (Range{-64, 1, -128, 127}));
    SetRange(rec, kChannel, ranges::kContrast, Range{0xFFFF, 0, 0, 0});
    EXPECT_EQ(GetRange(rec, kChannel, ranges::kContrast).default_value, 0xFFFF) << "unsigned, not -1";
    // 100000 does not fit in 16 bits, so this maximum also shows that the exposure values are four
    // bytes wide.
    SetRange(rec, kChannel, ranges::kExposureAbs, Range{10000, 10000, 10000, 100000});
    EXPECT_EQ(rec.ReadLe(block + 28, 4), 100000u);
    EXPECT_THROW(GetRangeValue(rec, kChannel, ranges::kRollAbs, 1), std::out_of_range);
}

// Range fields, fixed fields and the uninterpreted ranges cover the block once each.
TEST(config_record_RangeFields, FieldsTileTheControlBlock) {
    // Counts the owners of each byte: 0 is a gap and 2 or more an overlap, while at() throws if a
    // claim runs past the block. When an uninterpreted byte gets a meaning, it has to leave that
    // list and be claimed once, through RangeFields or by a line here.
    std::array<int, kControlBlockSize> owners{};
    auto claim = [&](std::size_t offset, std::size_t size) {
        for (std::size_t i = offset; i < offset + size; ++i)
            ++owners.at(i);
    };
    claim(control_block::kReadMap, 4);
    claim(control_block::kWriteMap, 4);
    claim(control_block::kCameraControls, 3);
    claim(control_block::kProcessingControls, 3);
    claim(control_block::kVideoStandards, 1);
    claim(control_block::kReservedByte15, 1);
    claim(control_block::kPowerLineFrequency, 1);
    for (const RangeField &f : RangeFields())
        claim(f.offset, std::size_t{f.width} * f.values);
    for (const ByteRange &b : UninterpretedControlBytes())
        claim(b.offset, b.size);
    for (std::size_t i = 0; i < owners.size(); ++i)
        EXPECT_EQ(owners[i], 1) << "byte " << i;
}

// 60 Hz is stored as code 2. The block's own offset comes from the layout, but the byte within it
// is 249 in both.
TEST(config_record_PowerLineFrequency, StoredAtByte249) {
    for (std::uint16_t length : {std::uint16_t{4064}, std::uint16_t{2768}}) {
        auto rec = testing::FilledRecord(length, 0);
        SetPowerLineFrequency(rec, kChannel, PowerLineFrequency::k60Hz);
        EXPECT_EQ(rec.Byte(BlockOf(rec) + 249), 2);
    }
}

} // namespace
} // namespace zq::record
