// SPDX-License-Identifier: MIT
// The record module's side of the pages: texts checked and converted, views that applied
// unchanged keep every byte, and images refused before anything of them is shown.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "config_record/config_record.h"
#include "config_record/channel_edit.h"
#include "config_record/control_edit.h"
#include "config_record/field_checks.h"
#include "config_record/frame_edit.h"
#include "config_record/general_edit.h"
#include "config_record/record_checks.h"

namespace {

using namespace zq::record;

struct DecimalCase {
    const char *text;
    std::int64_t low, high;
    std::optional<std::int64_t> value;
};

void PrintTo(const DecimalCase &c, std::ostream *out) {
    *out << '"' << c.text << '"';
}

class ParseDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ParseDecimalTest, WholeTextWithinRange) {
    EXPECT_EQ(ParseDecimal(GetParam().text, GetParam().low, GetParam().high), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimalTest,
    ::testing::Values(DecimalCase{"255", 0, 255, 255}, DecimalCase{"256", 0, 255, std::nullopt},
                      DecimalCase{" 7 ", 0, 31, 7}, DecimalCase{"", 0, 31, std::nullopt},
                      DecimalCase{"-", -5, 5, std::nullopt}, DecimalCase{"-32768", -32768, 32767, -32768},
                      DecimalCase{"+12", 0, 31, 12}, DecimalCase{"1 2", 0, 99, std::nullopt},
                      DecimalCase{"12x", 0, 99, std::nullopt},
                      DecimalCase{"4294967295", 0, 4294967295, 4294967295},
                      DecimalCase{"99999999999999999999999", 0, 4294967295, std::nullopt}));

struct HexCase {
    const char *text;
    int digits;
    HexCheck check;
    std::uint32_t value;
};

void PrintTo(const HexCase &c, std::ostream *out) {
    *out << '"' << c.text << '"';
}

class ParseHexTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHexTest, PrefixDigitsAndNothingElse) {
    const HexValue parsed = ParseHex(GetParam().text, GetParam().digits);
    EXPECT_EQ(parsed.check, GetParam().check);
    if (parsed.check == HexCheck::kOk) {
        EXPECT_EQ(parsed.value, GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHexTest,
    ::testing::Values(HexCase{"0x4030", 4, HexCheck::kOk, 0x4030}, HexCase{"0xd", 2, HexCheck::kOk, 0xD},
                      HexCase{"0x12G4", 4, HexCheck::kNotHex, 0}, HexCase{"4030", 4, HexCheck::kNotHex, 0},
                      HexCase{"0X4030", 4, HexCheck::kNotHex, 0}, HexCase{"0x", 4, HexCheck::kNotHex, 0},
                      HexCase{"0x12345", 4, HexCheck::kTooWide, 0},
                      HexCase{"0x1234 ", 4, HexCheck::kNotHex, 0},
                      HexCase{"0x100", 2, HexCheck::kTooWide, 0}));

ConfigRecord Patterned(std::uint16_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    bytes[0] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(length >> 8);
    return *ConfigRecord::FromImage(bytes, nullptr);
}

// Bytes of every kind of field, including string slots that no text gives back byte for byte
// and codes that have no list entry: the views applied as they are change nothing.
TEST(RecordViews, AppliedUnchangedKeepEveryByte) {
    for (std::uint16_t length : {std::uint16_t{4064}, std::uint16_t{2768}, std::uint16_t{1000}}) {
        const ConfigRecord original = Patterned(length);
        ConfigRecord record = original;
        EXPECT_EQ(ApplyGeneral(record, ViewGeneral(record)), std::nullopt);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(ApplyChannel(record, c, ViewChannel(record, c)), std::nullopt);
            for (int s = 0; s < 3; ++s) {
                const auto speed = static_cast<Speed>(s);
                EXPECT_EQ(ApplyFrameSection(record, c, speed, ViewFrameSection(record, c, speed)),
                          std::nullopt);
            }
            ApplyControlFlags(record, c, LoadControlFlags(record, c));
            std::vector<RangeRowView> rows;
            for (const RangeField &field : RangeFields()) {
                for (int lane = 0; lane < field.lanes; ++lane)
                    rows.push_back({&field, lane, ViewRange(record, c, field, lane)});
            }
            EXPECT_EQ(ApplyCameraSettings(record, c, rows), std::nullopt);
            EXPECT_EQ(ApplyProcessingSettings(record, c, rows, ViewPowerLineFrequency(record, c)),
                      std::nullopt);
        }
        EXPECT_EQ(record, original) << length;
    }
}

TEST(RecordViews, EditedFieldWritesOnlyItsBytes) {
    ConfigRecord record = Patterned(4064);
    const ConfigRecord original = record;
    GeneralView view = ViewGeneral(record);
    view.vendor_id = "0x1D6B";
    ASSERT_EQ(ApplyGeneral(record, view), std::nullopt);
    for (std::size_t i = 0; i < 4064; ++i) {
        if (i == 4 || i == 5)
            continue;
        EXPECT_EQ(record.Byte(i), original.Byte(i)) << i;
    }
    EXPECT_EQ(VendorId(record), 0x1D6B);
}

TEST(RecordViews, RefusedFieldWritesNothing) {
    ConfigRecord record = Patterned(4064);
    const ConfigRecord original = record;
    GeneralView view = ViewGeneral(record);
    view.vendor_id = "0x1D6B";
    view.interrupt_interval = "40";
    const auto error = ApplyGeneral(record, view);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->field, static_cast<int>(GeneralField::kInterruptInterval));
    EXPECT_EQ(error->message, "Enter an integer between 0 and 31.");
    EXPECT_EQ(record, original);
}

// An FPS cell that is not touched keeps an interval that 10000000 / FPS would not give back; an
// edited one stores the interval of its rate; an emptied one stores 0.
TEST(RecordViews, FrameRatesKeepTheirExactInterval) {
    ConfigRecord record = Patterned(4064);
    SetFrameRow(record, 0, Speed::kHigh, 0, {640, 480, 1, 333334});
    SetFrameRow(record, 0, Speed::kHigh, 1, {640, 480, 1, 333334});
    SetFrameRow(record, 0, Speed::kHigh, 2, {640, 480, 1, 333334});
    FrameSectionView view = ViewFrameSection(record, 0, Speed::kHigh);
    ASSERT_EQ(view.rows[0][3], "29");
    view.rows[1][3] = "30";
    view.rows[2][3] = "";
    ASSERT_EQ(ApplyFrameSection(record, 0, Speed::kHigh, view), std::nullopt);
    EXPECT_EQ(GetFrameRow(record, 0, Speed::kHigh, 0).frame_interval, 333334u);
    EXPECT_EQ(GetFrameRow(record, 0, Speed::kHigh, 1).frame_interval, 333333u);
    EXPECT_EQ(GetFrameRow(record, 0, Speed::kHigh, 2).frame_interval, 0u);
}

TEST(RecordViews, ShortRecordRefusesFieldsBeyondItsEnd) {
    ConfigRecord record = Patterned(1000);
    GeneralView view = ViewGeneral(record);
    view.i2c_address = "0x0D";
    const auto error = ApplyGeneral(record, view);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->field, static_cast<int>(GeneralField::kI2cAddress));
}

struct ImageCase {
    const char *name;
    std::vector<std::uint8_t> bytes;
    bool file_accepted;
    bool chip_accepted;
};

void PrintTo(const ImageCase &c, std::ostream *out) {
    *out << c.name;
}

std::vector<std::uint8_t> Image(std::size_t size, std::uint16_t length_word) {
    std::vector<std::uint8_t> bytes(size, 0);
    if (size > 0)
        bytes[0] = static_cast<std::uint8_t>(length_word & 0xFF);
    if (size > 1)
        bytes[1] = static_cast<std::uint8_t>(length_word >> 8);
    return bytes;
}

class RecordImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(RecordImageTest, AcceptedOrRefusedWithAReason) {
    std::string reason;
    EXPECT_EQ(AcceptRecordFile(GetParam().bytes, &reason).has_value(), GetParam().file_accepted) << reason;
    if (!GetParam().file_accepted) {
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(AcceptChipRecord(GetParam().bytes, &reason).has_value(), GetParam().chip_accepted) << reason;
}

INSTANTIATE_TEST_SUITE_P(Images, RecordImageTest,
                         ::testing::Values(ImageCase{"current", Image(4064, 4064), true, true},
                                           ImageCase{"legacy", Image(2768, 2768), true, true},
                                           ImageCase{"reply_longer_than_record", Image(4064, 2768), false,
                                                     true},
                                           ImageCase{"cut_short", Image(3000, 4064), false, false},
                                           ImageCase{"word_above_4064", Image(5000, 5000), false, false},
                                           ImageCase{"word_below_4", Image(3, 3), false, false},
                                           ImageCase{"one_byte", Image(1, 0), false, false},
                                           ImageCase{"empty", Image(0, 0), false, false}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

} // namespace
