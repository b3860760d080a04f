// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "config_record/frame_tables.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

// Checks the conversions between what a user types for a video format and what the record's frame
// sections hold: frame rates against intervals, format list entries against fourcc codes, and cell
// text against integers. The later tests store a whole section and load it back through those
// conversions, reading raw offsets as well, so that a layout slip cannot hide behind matching
// setters and getters. Storing and loading are not mirror images: a frame rate of 0 or an absent
// format leaves the stored value alone, and a stored zero comes back as an empty cell.
TEST(config_record_FrameRates, ConvertBothWays) {
    struct Case {
        std::int32_t fps;
        std::uint32_t interval;
        std::uint32_t fps_back;
    };
    // The interval is 10,000,000 divided by the rate, with the fraction dropped: 30 gives 333333,
    // and 10000000 / 333333 drops back to 30. A rate of 10000001 is above the dividend and so
    // gives interval 0.
    for (const Case &c : {Case{30, 333333, 30}, Case{60, 166666, 60}, Case{1, 10000000, 1},
                          Case{7, 1428571, 7}, Case{10000001, 0, 0}}) {
        EXPECT_EQ(FpsToInterval(c.fps), c.interval) << c.fps;
        // Interval 0 has no rate to convert back to, which the zero check further down covers.
        if (c.interval != 0) {
            EXPECT_EQ(IntervalToFps(c.interval), c.fps_back) << c.fps;
        }
    }
    EXPECT_FALSE(FpsToInterval(0).has_value());
    EXPECT_FALSE(IntervalToFps(0).has_value());
    // The division is signed and its result is then kept as an unsigned bit pattern, so a negative
    // rate does not count as an error. With INT32_MIN the divisor is larger in magnitude than
    // 10,000,000 and the quotient truncates to 0.
    EXPECT_EQ(FpsToInterval(-30), static_cast<std::uint32_t>(-333333));
    EXPECT_EQ(FpsToInterval(-1), static_cast<std::uint32_t>(-10000000));
    EXPECT_EQ(FpsToInterval(INT32_MIN), 0u);
    // This direction divides unsigned. Read as signed, 0xFFFFFFFF would be -1 and the result
    // -10000000 instead of 0.
    EXPECT_EQ(IntervalToFps(0xFFFFFFFF), 0u);
}

TEST(config_record_FormatTable, ListsTheFormatsWithTheirProposedBitsPerPixel) {
    struct Case {
        int index;
        const char *text;
        const char *fourcc;
        std::uint8_t bpp;
    };
    // The index is the position in the format list and is what callers pass as format_index, so
    // reordering the table changes what an index means. Codes of three characters are padded with
    // a trailing space, as in "Y16 ".
    for (const Case &c :
         {Case{0, "FCC_YUY2", "YUY2", 16}, Case{7, "FCC_NV12", "NV12", 12}, Case{9, "FCC_NV24", "NV24", 16},
          Case{11, "FCC_GREY", "GREY", 8}, Case{12, "FCC_Y16", "Y16 ", 16}, Case{17, "FCC_BY8", "BY8 ", 12},
          Case{20, "FCC_YVYU", "YVYU", 16}}) {
        const FormatEntry &e = FormatTable()[static_cast<std::size_t>(c.index)];
        EXPECT_EQ(e.list_text, c.text);
        EXPECT_EQ(FourccToText(e.fourcc), c.fourcc);
        EXPECT_EQ(e.bits_per_pixel, c.bpp);
        // The lookup by code must lead back to the same position, so no earlier entry may share
        // one of these codes.
        EXPECT_EQ(FormatIndexForFourcc(e.fourcc), c.index);
    }
    EXPECT_EQ(FormatTable().size(), 21u);
    // The first character lands in the lowest byte: 'Y' is 0x59, 'U' 0x55 and '2' 0x32, which
    // gives 0x32595559 and puts the letters in reading order in a little-endian record.
    EXPECT_EQ(MakeFourcc('Y', 'U', 'Y', '2'), 0x32595559u);
    EXPECT_FALSE(FormatIndexForFourcc(MakeFourcc('M', 'J', 'P', 'G')).has_value());
}

TEST(config_record_ParseCellInteger, ReadsLikeTheWideStringConversion) {
    struct Case {
        const char *cell;
        std::int32_t value;
    };
    // Leading blanks and a sign are accepted, reading stops at the first character that is not a
    // digit, and text without a leading number gives 0. Values past the 32-bit range stop at its
    // limits. 70000 passes unchanged here; cutting it to 16 bits is left to the store step.
    for (const Case &c :
         {Case{"", 0}, Case{"0", 0}, Case{"1920", 1920}, Case{"  30", 30}, Case{"-36000", -36000},
          Case{"+7", 7}, Case{"12abc", 12}, Case{"abc", 0}, Case{"-", 0}, Case{"70000", 70000},
          Case{"99999999999", INT32_MAX}, Case{"-99999999999", INT32_MIN}}) {
        EXPECT_EQ(ParseCellInteger(c.cell), c.value) << '"' << c.cell << '"';
    }
}

TEST(config_record_StoreFrameSection, StoresCellsIntoRowsAndHeader) {
    auto rec = testing::FilledRecord(4064, 0);
    // The interval 999 is a marker: it shows afterwards which rows kept their old interval, while
    // 1, 2 and 3 must be overwritten.
    const FrameRow kept{1, 2, 3, 999};
    SetFrameRow(rec, 1, Speed::kHigh, 1, kept);
    SetFrameRow(rec, 1, Speed::kHigh, 2, kept);
    SetFrameRow(rec, 1, Speed::kHigh, 13, kept);
    FrameSectionInput in;
    in.format_index = 7;
    in.bits_per_pixel = 0x10C; // low 8 bits: 12
    in.color_primaries = 2;
    in.transfer_characteristics = 6;
    in.matrix_coefficients = 3;
    // Three rows go into a table of 14, so rows 3 to 13 have no input. The rate -0 is the integer
    // 0 and must act like a plain 0.
    in.rows = {{70000, 1080, 148500000, 30}, {640, 480, 0, 0}, {1280, 720, 0, -0}};
    StoreFrameSection(rec, 1, Speed::kHigh, in);

    // The width field has 16 bits, so 70000 is stored as 70000 - 65536 = 4464. The rate 30 becomes
    // the interval 333333.
    EXPECT_EQ(GetFrameRow(rec, 1, Speed::kHigh, 0), (FrameRow{4464, 1080, 148500000, 333333}));
    EXPECT_EQ(GetFrameRow(rec, 1, Speed::kHigh, 1), (FrameRow{640, 480, 0, 999}))
        << "FPS 0 keeps the interval";
    EXPECT_EQ(GetFrameRow(rec, 1, Speed::kHigh, 2), (FrameRow{1280, 720, 0, 999}));
    // Width, height and clock are cleared for a row without input, but its interval stays, just as
    // with a rate of 0.
    EXPECT_EQ(GetFrameRow(rec, 1, Speed::kHigh, 13), (FrameRow{0, 0, 0, 999}))
        << "rows beyond the input are empty";
    EXPECT_EQ(GetFormatHeader(rec, 1, Speed::kHigh),
              (FormatHeader{MakeFourcc('N', 'V', '1', '2'), 12, 2, 6, 3}));
    // Row 0 of channel 2's high-speed section starts at byte 1644.
    EXPECT_EQ(rec.ReadLe(1644, 2), 4464u);
    // A row takes 12 bytes with the interval in its last four. 14 rows make 168 bytes, after which
    // the header starts with its fourcc, 'N' in the lowest byte.
    EXPECT_EQ(rec.ReadLe(1644 + 8, 4), 333333u);
    EXPECT_EQ(rec.ReadLe(1644 + 168, 4), 0x3231564Eu) << "header after 14 rows";
}

TEST(config_record_StoreFrameSection, LegacyLayoutUsesFiveRows) {
    // The 0xCC filler makes a stray write stand out when the two images are compared.
    auto rec = testing::FilledRecord(2768, 0xCC);
    const auto before = rec;
    FrameSectionInput in;
    in.format_index = 0;
    // The input has 14 rows but a legacy table holds five, so the surplus rows have to be dropped.
    in.rows = std::vector<FrameRowCells>(14, FrameRowCells{640, 480, 1, 60});
    StoreFrameSection(rec, 1, Speed::kHigh, in);
    EXPECT_EQ(rec.ReadLe(1212, 2), 640u);
    EXPECT_EQ(rec.ReadLe(1212 + 8, 4), 166666u);
    // Five rows of 12 bytes and an 8-byte header make 68 bytes, so the section ends at 1280. A
    // sixth row would overwrite the header, and further ones would run into the super-speed
    // section that starts there.
    for (std::size_t changed : testing::ChangedOffsets(before, rec)) {
        EXPECT_TRUE(changed >= 1212 && changed < 1212 + 68) << changed;
    }
}

TEST(config_record_StoreFrameSection, WithoutFormatKeepsTheStoredFourcc) {
    auto rec = testing::FilledRecord(4064, 0);
    // MJPG is not in the format list, so no index could bring it back once it was overwritten.
    SetFormatHeader(rec, 0, Speed::kSuper, FormatHeader{MakeFourcc('M', 'J', 'P', 'G'), 0, 0, 0, 0});
    FrameSectionInput in;
    StoreFrameSection(rec, 0, Speed::kSuper, in);
    EXPECT_EQ(GetFormatHeader(rec, 0, Speed::kSuper).fourcc, MakeFourcc('M', 'J', 'P', 'G'));
    // The list has 21 entries, so 20 is the last valid index and 21 is the first that must throw.
    in.format_index = 21;
    EXPECT_THROW(StoreFrameSection(rec, 0, Speed::kSuper, in), std::out_of_range);
}

TEST(config_record_LoadFrameSection, ZeroValuesLeaveCellsAndUnknownFormatsLeaveTheList) {
    auto rec = testing::FilledRecord(4064, 0);
    SetFormatHeader(rec, 3, Speed::kFull, FormatHeader{MakeFourcc('M', 'J', 'P', 'G'), 24, 1, 1, 4});
    // Height and clock are zero on purpose: a stored 0 has to load as an empty cell, not as the
    // number 0. The interval 166666 loads as 60.
    SetFrameRow(rec, 3, Speed::kFull, 0, FrameRow{1920, 0, 0, 166666});
    const auto shown = LoadFrameSection(rec, 3, Speed::kFull);
    EXPECT_FALSE(shown.format_index.has_value());
    EXPECT_EQ(shown.bits_per_pixel, 24);
    ASSERT_EQ(shown.rows.size(), 14u);
    EXPECT_EQ(shown.rows[0].width, 1920u);
    EXPECT_FALSE(shown.rows[0].height.has_value());
    EXPECT_FALSE(shown.rows[0].pixel_clock.has_value());
    EXPECT_EQ(shown.rows[0].fps, 60u);
    // Row 1 still has interval 0 from the filled record, which has no frame rate.
    EXPECT_FALSE(shown.rows[1].fps.has_value());

    SetFormatHeader(rec, 3, Speed::kFull, FormatHeader{MakeFourcc('G', 'R', 'E', 'Y'), 16, 0, 0, 0});
    const auto grey = LoadFrameSection(rec, 3, Speed::kFull);
    EXPECT_EQ(grey.format_index, 11);
    EXPECT_EQ(grey.bits_per_pixel, 16) << "the header's byte, not the table's 8";
}

} // namespace
} // namespace zq::record
