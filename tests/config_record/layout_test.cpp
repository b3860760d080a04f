// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdexcept>

#include "config_record/layout.h"

namespace zq::record {
namespace {

// Pins down the byte offsets of both record layouts, which the accessors and the codec depend on.
// The length word picks the layout, the layout fixes the sizes of the frame blocks, and the
// control blocks and tail follow from there. The tests use literal offsets first and then check
// that neighbouring parts meet without gap or overlap. Channels, rows and speeds count from 0, and
// values outside their ranges throw.
TEST(config_record_LayoutForLength, LengthWordAloneChoosesTheLayout) {
    struct Case {
        std::uint16_t length;
        Layout expected;
    };
    // The limit is 4064: one byte less means legacy. Lengths above it also select the current
    // layout here, although the JSON codec refuses them.
    for (const Case &c :
         {Case{4064, Layout::kCurrent}, Case{4065, Layout::kCurrent}, Case{65535, Layout::kCurrent},
          Case{4063, Layout::kLegacy}, Case{2768, Layout::kLegacy}, Case{0, Layout::kLegacy}}) {
        EXPECT_EQ(LayoutForLength(c.length), c.expected) << "length " << c.length;
    }
}

struct BlockCase {
    Layout layout;
    int channel;
    std::size_t frame_block;
    std::size_t control_block;
};

TEST(config_record_LayoutOffsets, BlocksOfEveryChannel) {
    // A current frame block is 528 bytes, three sections of 176, and a legacy one is 204, three of
    // 68. Four blocks from 940 lead to the first control block: 940 + 4 * 528 = 3052, and 940 + 4
    // * 204 = 1756. Control blocks take 252 bytes in both layouts.
    const BlockCase cases[] = {
        {Layout::kCurrent, 0, 940, 3052},  {Layout::kCurrent, 1, 1468, 3304},
        {Layout::kCurrent, 2, 1996, 3556}, {Layout::kCurrent, 3, 2524, 3808},
        {Layout::kLegacy, 0, 940, 1756},   {Layout::kLegacy, 1, 1144, 2008},
        {Layout::kLegacy, 2, 1348, 2260},  {Layout::kLegacy, 3, 1552, 2512},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FrameBlockOffset(c.layout, c.channel), c.frame_block) << "channel " << c.channel;
        EXPECT_EQ(ControlBlockOffset(c.layout, c.channel), c.control_block) << "channel " << c.channel;
    }
}

TEST(config_record_LayoutOffsets, TailOfEachLayout) {
    // The tail part follows the four control blocks: 3052 + 4 * 252 = 4060, and 1756 + 4 * 252 =
    // 2764 for legacy.
    EXPECT_EQ(AuxConfigOffset(Layout::kCurrent), 4060u);
    EXPECT_EQ(I2cAddressOffset(Layout::kCurrent), 4061u);
    EXPECT_EQ(TailOffset(Layout::kCurrent), 4062u);
    EXPECT_EQ(AuxConfigOffset(Layout::kLegacy), 2764u);
    EXPECT_EQ(I2cAddressOffset(Layout::kLegacy), 2765u);
    EXPECT_EQ(TailOffset(Layout::kLegacy), 2766u);
}

TEST(config_record_LayoutOffsets, FrameSectionsAndHeadersWithinTheBlock) {
    struct Case {
        Layout layout;
        Speed speed;
        std::size_t section; // relative to the block
        std::size_t header;
    };
    // A section is its rows of 12 bytes followed by an 8-byte header: 14 * 12 + 8 = 176 in the
    // current layout, 5 * 12 + 8 = 68 in legacy. The header offset is the section offset plus 168
    // or 60.
    const Case cases[] = {
        {Layout::kCurrent, Speed::kFull, 0, 168},    {Layout::kCurrent, Speed::kHigh, 176, 344},
        {Layout::kCurrent, Speed::kSuper, 352, 520}, {Layout::kLegacy, Speed::kFull, 0, 60},
        {Layout::kLegacy, Speed::kHigh, 68, 128},    {Layout::kLegacy, Speed::kSuper, 136, 196},
    };
    for (const auto &c : cases) {
        // Subtracting the block start keeps the expected values the same for whichever channel is
        // used.
        const std::size_t block = FrameBlockOffset(c.layout, 2);
        EXPECT_EQ(FrameSectionOffset(c.layout, 2, c.speed) - block, c.section);
        EXPECT_EQ(FormatHeaderOffset(c.layout, 2, c.speed) - block, c.header);
    }
}

TEST(config_record_LayoutOffsets, ChannelTwoHighSpeedSection) {
    // The second channel has index 1: 1468 + 176 = 1644, and 1144 + 68 = 1212 for legacy. Row 3
    // lies 3 * 12 = 36 bytes further on.
    EXPECT_EQ(FrameSectionOffset(Layout::kCurrent, 1, Speed::kHigh), 1644u);
    EXPECT_EQ(FrameSectionOffset(Layout::kLegacy, 1, Speed::kHigh), 1212u);
    EXPECT_EQ(FrameRowOffset(Layout::kCurrent, 1, Speed::kHigh, 3), 1644u + 36u);
}

TEST(config_record_LayoutOffsets, LastRowEndsAtTheHeader) {
    for (Layout layout : {Layout::kCurrent, Layout::kLegacy}) {
        const int last = static_cast<int>(RowsPerFrameTable(layout)) - 1;
        // The last section of the last channel is where a wrong row count or size would show. In
        // the current layout row 13 starts at 3032 and ends at 3044, where the header begins; 8
        // bytes later, at 3052, the control blocks start.
        EXPECT_EQ(FrameRowOffset(layout, 3, Speed::kSuper, last) + kFrameRowSize,
                  FormatHeaderOffset(layout, 3, Speed::kSuper));
        EXPECT_EQ(FormatHeaderOffset(layout, 3, Speed::kSuper) + kFormatHeaderSize,
                  ControlBlockOffset(layout, 0));
    }
}

TEST(config_record_LayoutOffsets, ArgumentsOutsideTheirRangesThrow) {
    EXPECT_THROW(FrameBlockOffset(Layout::kCurrent, 4), std::out_of_range);
    EXPECT_THROW(ControlBlockOffset(Layout::kLegacy, -1), std::out_of_range);
    // Row 5 is out of range for legacy, though it would be valid in the current layout, so the row
    // check has to depend on the layout.
    EXPECT_THROW(FrameRowOffset(Layout::kLegacy, 0, Speed::kFull, 5), std::out_of_range);
    EXPECT_NO_THROW(FrameRowOffset(Layout::kCurrent, 0, Speed::kFull, 13));
    EXPECT_THROW(FrameRowOffset(Layout::kCurrent, 0, Speed::kFull, 14), std::out_of_range);
    // The enum has values 0 to 2 for the three sections; a cast can still produce 3, which would
    // address the next channel's block.
    EXPECT_THROW(FrameSectionOffset(Layout::kCurrent, 0, static_cast<Speed>(3)), std::out_of_range);
}

} // namespace
} // namespace zq::record
