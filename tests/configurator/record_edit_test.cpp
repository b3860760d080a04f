// SPDX-License-Identifier: MIT
// The record module's side of the pages: texts checked and converted, views that applied
// unchanged keep every byte, and images refused before anything of them is shown.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "config_record/config_record.h"
#include "config_record/channel_edit.h"
#include "config_record/control_edit.h"
#include "config_record/field_checks.h"
#include "config_record/frame_edit.h"
#include "config_record/frame_rate.h"
#include "config_record/general_edit.h"
#include "config_record/record_checks.h"
#include "config_record/record_file.h"
#include "config_record/record_json.h"

namespace {

using namespace zq::record;

// One row of the decimal table: the text, the inclusive bounds handed to ParseDecimal, and the
// expected number, where nullopt means the text has to be refused. The bounds are 64-bit so that
// 4294967295 and negative limits fit the same type.
struct DecimalCase {
    const char *text;
    std::int64_t low, high;
    std::optional<std::int64_t> value;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case type. It makes a failure show the text that failed instead of a dump of the struct's
// bytes.
void PrintTo(const DecimalCase &c, std::ostream *out) {
    *out << '"' << c.text << '"';
}

class ParseDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

// Comparing the optionals covers both outcomes in one line: a refused text equals nullopt, and an
// accepted one has to carry the exact number.
TEST_P(ParseDecimalTest, WholeTextWithinRange) {
    EXPECT_EQ(ParseDecimal(GetParam().text, GetParam().low, GetParam().high), GetParam().value);
}

// The bounds are inclusive, so 255 passes and 256 fails for 0 to 255. Blanks around a number are
// allowed, as in " 7 ", but not inside it, as in "1 2". The 23-digit text has to be refused as out
// of range and must not wrap round to a value that happens to fit.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDecimalTest,
    ::testing::Values(DecimalCase{"255", 0, 255, 255}, DecimalCase{"256", 0, 255, std::nullopt},
                      DecimalCase{" 7 ", 0, 31, 7}, DecimalCase{"", 0, 31, std::nullopt},
                      DecimalCase{"-", -5, 5, std::nullopt}, DecimalCase{"-32768", -32768, 32767, -32768},
                      DecimalCase{"+12", 0, 31, 12}, DecimalCase{"1 2", 0, 99, std::nullopt},
                      DecimalCase{"12x", 0, 99, std::nullopt},
                      DecimalCase{"4294967295", 0, 4294967295, 4294967295},
                      DecimalCase{"99999999999999999999999", 0, 4294967295, std::nullopt}));

// The digit count is an upper limit, not an exact width: "0xd" is accepted where two digits are
// allowed. The value counts only for kOk, so refused rows just carry 0.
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
    // After a refusal nothing is asked of the value, which leaves ParseHex free to return whatever
    // it likes there.
    if (parsed.check == HexCheck::kOk) {
        EXPECT_EQ(parsed.value, GetParam().value);
    }
}

// The prefix has to be a lower-case "0x" with at least one digit behind it. Unlike the decimal
// parser, this one refuses a trailing blank. Good digits in too great a number are a separate
// answer: "0x12345" has five where four are allowed, so it is kTooWide rather than kNotHex.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHexTest,
    ::testing::Values(HexCase{"0x4030", 4, HexCheck::kOk, 0x4030}, HexCase{"0xd", 2, HexCheck::kOk, 0xD},
                      HexCase{"0x12G4", 4, HexCheck::kNotHex, 0}, HexCase{"4030", 4, HexCheck::kNotHex, 0},
                      HexCase{"0X4030", 4, HexCheck::kNotHex, 0}, HexCase{"0x", 4, HexCheck::kNotHex, 0},
                      HexCase{"0x12345", 4, HexCheck::kTooWide, 0},
                      HexCase{"0x1234 ", 4, HexCheck::kNotHex, 0},
                      HexCase{"0x100", 2, HexCheck::kTooWide, 0}));

// Builds a record whose bytes look arbitrary but are the same in each run. The factor 37 is odd,
// so 256 successive indexes give 256 different byte values before the pattern repeats. The length
// has to be one that FromImage accepts, because the result is dereferenced without a check.
ConfigRecord Patterned(std::uint16_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // The length word is little-endian and overwrites the first two pattern bytes: 4064 is 0x0FE0,
    // stored as 0xE0, 0x0F.
    bytes[0] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(length >> 8);
    return *ConfigRecord::FromImage(bytes, nullptr);
}

// Bytes of every kind of field, including string slots that no text gives back byte for byte
// and codes that have no list entry: the views applied as they are change nothing.
TEST(RecordViews, AppliedUnchangedKeepEveryByte) {
    // 4064 and 2768 are the current and legacy layouts. A record of 1000 bytes ends before some of
    // the fields, so viewing and applying those has to be harmless as long as they are not edited.
    for (std::uint16_t length : {std::uint16_t{4064}, std::uint16_t{2768}, std::uint16_t{1000}}) {
        const ConfigRecord original = Patterned(length);
        // One copy passes through all the apply calls for its length, so a byte disturbed by any
        // of them is still there to be found by the comparison at the end.
        ConfigRecord record = original;
        EXPECT_TRUE(ApplyGeneral(record, ViewGeneral(record)).empty());
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(ApplyChannel(record, c, ViewChannel(record, c)).empty());
            for (int s = 0; s < 3; ++s) {
                const auto speed = static_cast<Speed>(s);
                EXPECT_TRUE(ApplyFrameSection(record, c, speed, ViewFrameSection(record, c, speed)).empty());
            }
            ApplyControlFlags(record, c, LoadControlFlags(record, c));
            std::vector<RangeRowView> rows;
            // Collects each range field once per lane. Every row keeps the address of its field,
            // so the list behind RangeFields() has to outlive the two apply calls below.
            for (const RangeField &field : RangeFields()) {
                for (int lane = 0; lane < field.lanes; ++lane)
                    rows.push_back({&field, lane, ViewRange(record, c, field, lane)});
            }
            // The camera and the processing call both receive the complete list of rows, not a
            // part sorted out for each of them.
            EXPECT_TRUE(ApplyCameraSettings(record, c, rows).empty());
            EXPECT_TRUE(ApplyProcessingSettings(record, c, rows, ViewPowerLineFrequency(record, c)).empty());
        }
        EXPECT_EQ(record, original) << length;
    }
}

// A view holds the whole page, so applying it hands back the untouched fields as well. This checks
// that they are not written again in some tidied form when a single field was edited.
TEST(RecordViews, EditedFieldWritesOnlyItsBytes) {
    ConfigRecord record = Patterned(4064);
    const ConfigRecord original = record;
    GeneralView view = ViewGeneral(record);
    view.vendor_id = "0x1D6B";
    ASSERT_TRUE(ApplyGeneral(record, view).empty());
    for (std::size_t i = 0; i < 4064; ++i) {
        // Bytes 4 and 5 hold the vendor ID, the one edited field. They are left out here and
        // checked through VendorId() after the loop.
        if (i == 4 || i == 5)
            continue;
        EXPECT_EQ(record.Byte(i), original.Byte(i)) << i;
    }
    EXPECT_EQ(VendorId(record), 0x1D6B);
}

// Pairs a good edit with a bad one: "0x1D6B" alone is accepted, as the test above shows, but 40 is
// above the limit of 31. The vendor ID must stay unwritten too, so all fields have to be checked
// before the first byte is stored.
TEST(RecordViews, RefusedFieldWritesNothing) {
    ConfigRecord record = Patterned(4064);
    const ConfigRecord original = record;
    GeneralView view = ViewGeneral(record);
    view.vendor_id = "0x1D6B";
    view.interrupt_interval = "40";
    const auto errors = ApplyGeneral(record, view);
    // This has to be an ASSERT, since the lines below read errors[0], which does not exist in an
    // empty list.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].field, static_cast<int>(GeneralField::kInterruptInterval));
    EXPECT_EQ(errors[0].message, "Enter an integer between 0 and 31.");
    EXPECT_EQ(record, original);
}

// Every refused field is answered at once, in the order the page shows them.
TEST(RecordViews, EveryRefusedFieldIsAnswered) {
    ConfigRecord record = Patterned(4064);
    const ConfigRecord original = record;
    GeneralView view = ViewGeneral(record);
    // The faults differ in kind: "4030" lacks its 0x prefix, 40 characters are too long for the
    // manufacturer, and 0x90 is 144, above the 127 that a 7-bit I2C address can reach.
    view.vendor_id = "4030";
    view.manufacturer = std::u16string(40, u'x');
    view.max_power_hs = "300";
    view.i2c_address = "0x90";
    view.interrupt_interval = "40";
    // Gathering the field numbers into one vector lets a single comparison check which fields were
    // answered, how many, and in what order.
    std::vector<int> fields;
    for (const FieldError &error : ApplyGeneral(record, view))
        fields.push_back(error.field);
    EXPECT_EQ(fields, (std::vector<int>{static_cast<int>(GeneralField::kVendorId),
                                        static_cast<int>(GeneralField::kManufacturer),
                                        static_cast<int>(GeneralField::kMaxPowerHs),
                                        static_cast<int>(GeneralField::kI2cAddress),
                                        static_cast<int>(GeneralField::kInterruptInterval)}));
    EXPECT_EQ(record, original);
}

// An FPS cell that is not touched keeps its exact interval; an edited one stores the interval of
// its rate, decimals included; a row emptied whole stores an empty row.
TEST(RecordViews, FrameRatesKeepTheirExactInterval) {
    ConfigRecord record = Patterned(4064);
    // All four rows start out equal, so any difference found later comes from the edit made to
    // that row.
    for (int row = 0; row < 4; ++row)
        SetFrameRow(record, 0, Speed::kHigh, row, {640, 480, 1, 333334});
    FrameSectionView view = ViewFrameSection(record, 0, Speed::kHigh);
    // 10000000 / 333334 is 29.99994, shown as 29.9999. It must not be rounded to 30, because 30
    // reads back as 333333 and the stored interval would shift by one.
    ASSERT_EQ(view.rows[0][3], "29.9999");
    view.rows[1][3] = "30";
    view.rows[2] = {"", "", "", ""};
    // 10000000 / 29.97 is 333667.0003, which is rounded down to 333667.
    view.rows[3][3] = "29.97";
    ASSERT_TRUE(ApplyFrameSection(record, 0, Speed::kHigh, view).empty());
    EXPECT_EQ(GetFrameRow(record, 0, Speed::kHigh, 0).frame_interval, 333334u);
    EXPECT_EQ(GetFrameRow(record, 0, Speed::kHigh, 1).frame_interval, 333333u);
    EXPECT_EQ(GetFrameRow(record, 0, Speed::kHigh, 2), FrameRow{});
    EXPECT_EQ(GetFrameRow(record, 0, Speed::kHigh, 3).frame_interval, 333667u);
    EXPECT_EQ(ViewFrameSection(record, 0, Speed::kHigh).rows[3][3], "29.97");
}

// A frame row is one unit: a changed row keeps all four values or none; FPS is above 0. Every
// row at fault is answered, and nothing is written.
struct RowCase {
    const char *name;
    FrameCells cells;
    int column; // of the first cell at fault (0 width ... 3 FPS), -1: accepted
};

void PrintTo(const RowCase &c, std::ostream *out) {
    *out << c.name;
}

class FrameRowUnitTest : public ::testing::TestWithParam<RowCase> {};

// Runs each set of cells through the third row of channel 1's SuperSpeed section. A refusal has to
// name that row and the first cell at fault, and leave the record as it was.
TEST_P(FrameRowUnitTest, ChangedRowIsWholeOrEmpty) {
    ConfigRecord record = Patterned(4064);
    // Clears the row first, because the pattern bytes would otherwise fill it with values of their
    // own. Each case is then a change from an empty row.
    SetFrameRow(record, 1, Speed::kSuper, 2, {});
    const ConfigRecord original = record;
    FrameSectionView view = ViewFrameSection(record, 1, Speed::kSuper);
    view.rows[2] = GetParam().cells;
    const std::vector<FieldError> errors = ApplyFrameSection(record, 1, Speed::kSuper, view);
    // An accepted row has no error to look at, and the record has rightly changed, so the checks
    // below do not apply.
    if (GetParam().column < 0) {
        EXPECT_TRUE(errors.empty());
        return;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].row, 2);
    EXPECT_EQ(errors[0].column, GetParam().column);
    EXPECT_EQ(record, original);
}

// A missing value is reported at the first gap, not at the cell that was filled in: width alone
// gives column 1, the empty height. The rate cases all point to column 3, whether the cell is
// empty, zero, too high or malformed.
INSTANTIATE_TEST_SUITE_P(Rows, FrameRowUnitTest,
                         ::testing::Values(RowCase{"whole", {"800", "600", "1000", "29.97"}, -1},
                                           RowCase{"width_alone", {"800", "", "", ""}, 1},
                                           RowCase{"no_pixel_clock", {"800", "600", "", "30"}, 2},
                                           RowCase{"no_rate", {"800", "600", "1000", ""}, 3},
                                           RowCase{"rate_zero", {"800", "600", "1000", "0"}, 3},
                                           RowCase{"rate_above_1000", {"800", "600", "1000", "1000.5"}, 3},
                                           RowCase{"rate_two_points", {"800", "600", "1000", "29.9.7"}, 3}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

// Rates with decimals become the interval 10000000 / FPS rounded down, and every interval reads
// back as the shortest rate that gives it again.
struct RateCase {
    const char *text;
    std::uint32_t interval;
    const char *shown;
};

void PrintTo(const RateCase &c, std::ostream *out) {
    *out << c.text;
}

class FrameRateTest : public ::testing::TestWithParam<RateCase> {};

// The shown text may differ from the typed one, as "25.000" becomes "25". The third check asks
// only that the shown text leads back to the same interval.
TEST_P(FrameRateTest, ExactBothWays) {
    EXPECT_EQ(ParseFrameRate(GetParam().text), GetParam().interval);
    EXPECT_EQ(FrameRateText(GetParam().interval), GetParam().shown);
    EXPECT_EQ(ParseFrameRate(FrameRateText(GetParam().interval)), GetParam().interval);
}

// The last case shows why the shown rate is not simply rounded. 29.97003 gives 333666.67, stored
// as 333666, whose rate is 29.9700898. Rounded to 29.97009 it would read back as 333665, so
// 29.97008 is shown. Four decimals are too few: 29.97 gives 333667 and 29.9701 gives 333665.
INSTANTIATE_TEST_SUITE_P(Rates, FrameRateTest,
                         ::testing::Values(RateCase{"30", 333333, "30"}, RateCase{"60", 166666, "60"},
                                           RateCase{"29.97", 333667, "29.97"},
                                           RateCase{"59.94", 166833, "59.94"},
                                           RateCase{"25.000", 400000, "25"},
                                           RateCase{" 7.5 ", 1333333, "7.5"}, RateCase{"1000", 10000, "1000"},
                                           RateCase{"0.5", 20000000, "0.5"},
                                           RateCase{"29.97003", 333666, "29.97008"}));

TEST(FrameRates, EveryIntervalComesBack) {
    // An interval below 10000 means more than 1000 FPS. It still has a text, but the parser
    // refuses that text, so value_or(0) turns the expected result into 0. Exactly 10000 is 1000
    // FPS and is still accepted.
    for (std::uint32_t interval : {1u, 9999u, 10000u, 166666u, 333334u, 1000001u, 99999999u, 2000000000u})
        EXPECT_EQ(ParseFrameRate(FrameRateText(interval)).value_or(0), interval >= 10000 ? interval : 0u)
            << interval;
    // "1000.000001" is refused although it is barely above the limit; its interval would round
    // down to 9999. "0.0000001" is above zero, but its interval would be 10 to the power of 14,
    // too large for 32 bits.
    for (const char *refused : {"", "0", "0.0", "-30", "30fps", "1e3", "1000.000001", "0.0000001"})
        EXPECT_FALSE(ParseFrameRate(refused).has_value()) << refused;
}

// The I2C address lies beyond byte 1000. Left alone it passes, as the unchanged-view test shows
// for the same length, but an edit that has nowhere to go has to be answered with an error rather
// than dropped.
TEST(RecordViews, ShortRecordRefusesFieldsBeyondItsEnd) {
    ConfigRecord record = Patterned(1000);
    GeneralView view = ViewGeneral(record);
    view.i2c_address = "0x0D";
    const auto errors = ApplyGeneral(record, view);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].field, static_cast<int>(GeneralField::kI2cAddress));
}

// Each image goes through two doors with different rules, so it carries two expected answers: one
// for a file and one for a reply read from the chip.
struct ImageCase {
    const char *name;
    std::vector<std::uint8_t> bytes;
    bool file_accepted;
    bool chip_accepted;
};

void PrintTo(const ImageCase &c, std::ostream *out) {
    *out << c.name;
}

// Size and length word are set independently, so an image can contradict itself. The size checks
// allow images too short to hold the word at all.
std::vector<std::uint8_t> Image(std::size_t size, std::uint16_t length_word) {
    std::vector<std::uint8_t> bytes(size, 0);
    if (size > 0)
        bytes[0] = static_cast<std::uint8_t>(length_word & 0xFF);
    if (size > 1)
        bytes[1] = static_cast<std::uint8_t>(length_word >> 8);
    return bytes;
}

class RecordImageTest : public ::testing::TestWithParam<ImageCase> {};

// Checks the same bytes as a file and as a chip reply. A refused file must also leave a reason,
// since an empty one would give the user nothing to go by.
TEST_P(RecordImageTest, AcceptedOrRefusedWithAReason) {
    std::string reason;
    EXPECT_EQ(AcceptRecordFile(GetParam().bytes, &reason).has_value(), GetParam().file_accepted) << reason;
    if (!GetParam().file_accepted) {
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(AcceptChipRecord(GetParam().bytes, &reason).has_value(), GetParam().chip_accepted) << reason;
}

// The two doors differ in one case: 4064 bytes with a length word of 2768 are refused as a file
// but accepted from the chip, whose reply may run past the record. Sizes 5000 and 3 agree with
// their own length word and are still refused, because the word has to lie between 4 and 4064.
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

// Files: either format, told apart by content, checked whole before anything of them is used.
struct FileCase {
    const char *name;
    std::vector<std::uint8_t> bytes;
    std::optional<FileFormat> format; // none: refused
    const char *reason;               // part of the reason when refused
};

void PrintTo(const FileCase &c, std::ostream *out) {
    *out << c.name;
}

// Gives the same record for the same length each time, so tests can use it both as the input and
// as the expected result.
ConfigRecord PlainRecord(std::uint16_t length) {
    ConfigRecord record = ConfigRecord::Blank(length);
    std::string error;
    PutStringDescriptorUtf8(record, StringSlot::kSerialNumber, "ZQ0042", &error);
    SetVendorId(record, 0x1209);
    SetProductId(record, 0x3124);
    SetFifoAlloc(record, 0, 8);
    SetBurstAlloc(record, 0, 8);
    return record;
}

// Copies by the string's length and does not stop at a zero byte, so raw record images pass
// through whole as well as JSON text.
std::vector<std::uint8_t> Bytes(const std::string &text) {
    return {text.begin(), text.end()};
}

// The fixed seed gives the same bytes in each run. The length word is made to match the size, so a
// refusal has to come from the contents and not from the length check. The size has to be at least
// 2.
std::vector<std::uint8_t> RandomWithLengthWord(std::size_t size) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(size);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(random());
    bytes[0] = static_cast<std::uint8_t>(size & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(size >> 8);
    return bytes;
}

class RecordFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(RecordFileTest, CheckedWholeAndToldApartByContent) {
    std::string reason;
    const auto file = ParseRecordFile(GetParam().bytes, &reason);
    // Stops here if the outcome is the wrong one, since the lines below read the record and its
    // format on success and the expected reason on refusal.
    ASSERT_EQ(file.has_value(), GetParam().format.has_value()) << reason;
    if (file) {
        EXPECT_EQ(file->format, *GetParam().format);
        // The expected record is rebuilt from the length that was read, so one line serves both
        // layouts. A wrong length cannot pass unseen where the contents then differ.
        EXPECT_EQ(file->record, PlainRecord(file->record.record_length()));
        return;
    }
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << reason;
}

// Format is judged by content alone, as no file name is passed in. A byte order mark and blanks
// before the JSON are skipped. Refused cases give just the telling part of the reason, so the
// wording around it can change.
INSTANTIATE_TEST_SUITE_P(
    Files, RecordFileTest,
    ::testing::Values(
        FileCase{"raw_current", Bytes(RecordFileBytes(PlainRecord(4064), FileFormat::kRaw)), FileFormat::kRaw,
                 ""},
        FileCase{"raw_legacy", Bytes(RecordFileBytes(PlainRecord(2768), FileFormat::kRaw)), FileFormat::kRaw,
                 ""},
        FileCase{"json_as_zq312ctl_writes_it", Bytes(RecordToJson(PlainRecord(4064))), FileFormat::kJson, ""},
        FileCase{"json_after_byte_order_mark", Bytes("\xEF\xBB\xBF \n" + RecordToJson(PlainRecord(2768))),
                 FileFormat::kJson, ""},
        FileCase{"random_bytes_with_their_length_word", RandomWithLengthWord(4064), std::nullopt,
                 "it is no configuration record: string descriptor"},
        FileCase{"longer_than_its_length_word",
                 [] {
                     auto b = Bytes(RecordFileBytes(PlainRecord(4064), FileFormat::kRaw));
                     // Only the size grows; the length word still says 4064. The surplus has to be
                     // refused, not cut off, even though it is all zeros.
                     b.resize(5000, 0);
                     return b;
                 }(),
                 std::nullopt, "the file has 5000 bytes but its length word says 4064 bytes"},
        FileCase{"json_not_a_record", Bytes("{\"record_length\": 4064}"), std::nullopt,
                 "the file is JSON but no record as zq312ctl writes it"},
        FileCase{"json_cut_off", Bytes(RecordToJson(PlainRecord(4064)).substr(0, 300)), std::nullopt,
                 "not valid JSON at line"},
        FileCase{"string_slot_of_another_type",
                 [] {
                     auto b = Bytes(RecordFileBytes(PlainRecord(4064), FileFormat::kRaw));
                     // The length 10 is even and plausible, which leaves the type byte as the
                     // thing to object to. USB string descriptors have type 3.
                     b[108] = 10; // manufacturer: bLength 10, bDescriptorType 2
                     b[109] = 2;
                     return b;
                 }(),
                 std::nullopt, "string descriptor manufacturer: its type byte is 0x02, not 0x03"},
        FileCase{"string_slot_of_odd_length",
                 [] {
                     auto b = Bytes(RecordFileBytes(PlainRecord(2768), FileFormat::kRaw));
                     // The type byte is right this time. A string descriptor is a two-byte header
                     // followed by two-byte UTF-16 units, so its length is always even; 7 would
                     // leave two and a half units.
                     b[172] = 7; // product
                     b[173] = 3;
                     return b;
                 }(),
                 std::nullopt, "string descriptor product: its length byte 7"},
        FileCase{"empty", {}, std::nullopt, "the file is empty"}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

// Pins the whole sentence, including the quoted serial number, IDs as four hex digits, and the
// singular "1 channel".
TEST(RecordFiles, SummaryNamesLayoutSerialIdsAndChannels) {
    EXPECT_EQ(RecordSummary(PlainRecord(2768)), "2768 bytes, legacy layout; serial number \"ZQ0042\"; vendor "
                                                "ID 0x1209, product ID 0x3124; 1 channel");
}

} // namespace
