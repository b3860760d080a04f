// SPDX-License-Identifier: MIT
// No silent value changes: a value that does not fit its field is refused with the field's range
// or format, never cut to fit, and the chip keeps its record.
#include <QLineEdit>
#include <QTableWidget>
#include <ostream>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/pages/range_settings_pages.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::Speed;

// Types texts into fields across the window and checks on the chip what a write did with them.
// ValueChecksTest enters one text outside its field's range or format and expects a single message
// and an untouched record. RangeEdgeTest enters the limits themselves and reads the stored bytes
// back. Both plug in a video record, read it, type and then click Write, and fields of a channel's
// advanced pages need SwitchMode(0) before the typing.
struct ValueCase {
    const char *name;
    int page;        // 0 General Config, 1 Camera Settings Config, 2 Processing Unit config, 3 SS Frame Info
    const char *box; // object name; for the frame page: row and column as two digits
    const char *text;
    const char *message;
    const char *caption;
};

void PrintTo(const ValueCase &c, std::ostream *out) {
    *out << c.name;
}

class ValueChecksTest : public GeneralConfigFixture, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueChecksTest, RefusedNotCut) {
    const ValueCase &c = GetParam();
    const zq::record::ConfigRecord original = VideoRecord(4064);
    auto chip = PlugWithRecord(original);
    ClickRead();
    if (c.page != 0)
        SwitchMode(0);
    ChannelConfig *channel = Channel(0);
    switch (c.page) {
    case 0:
        Type(c.box, QString::fromLatin1(c.text));
        break;
    case 1:
        Type(Child<QLineEdit>(channel->cam_settings(), QString::fromLatin1(c.box)),
             QString::fromLatin1(c.text));
        break;
    case 2:
        Type(Child<QLineEdit>(channel->vid_settings(), QString::fromLatin1(c.box)),
             QString::fromLatin1(c.text));
        break;
    // The two digits in box are row and column counted from 0: "02" is row 0, column 2, the
    // height, and "04" the frame rate. One digit each limits a case to rows and columns 0 to 9.
    default:
        channel->controls()
            ->frames(static_cast<int>(Speed::kSuper))
            ->table()
            ->item(c.box[0] - '0', c.box[1] - '0')
            ->setText(QString::fromLatin1(c.text));
    }
    // Puts General Config in front, so for pages 1 to 3 the write must find the bad value on a
    // page that is not showing.
    sheet->SetActivePage(0);
    ClickWrite();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QString::fromLatin1(c.message));
    EXPECT_EQ(prompts.messages[0].caption, QString::fromLatin1(c.caption));
    // An empty list means that no byte of the record differs, not just that the refused field kept
    // its value.
    EXPECT_EQ(ChangedOffsets(ImageOf(original), chip->record()), std::vector<std::size_t>{});
}

// The texts are ones that cutting would turn into believable values: 0x12345 kept to 16 bits is
// 0x2345, 70000 becomes 4464, 65536 becomes 0, and 40000 read as a signed 16-bit number is -25536.
// Malformed hex and hex that is too large get different messages.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueChecksTest,
    ::testing::Values(
        ValueCase{"vendor_trailing_junk", 0, "vendorId", "0x12G4",
                  "ERROR. Vendor ID should be in hex format!", "Vendor ID"},
        ValueCase{"vendor_five_digits", 0, "vendorId", "0x12345",
                  "ERROR. Vendor ID should have a 16-bit value!", "Vendor ID"},
        ValueCase{"product_trailing_space", 0, "productId", "0x1234 ",
                  "ERROR. Product ID should be in hex format!", "Product ID"},
        ValueCase{"i2c_trailing_junk", 0, "i2cAddress", "0x0DZ", "ERROR. I2C Addr should be in hex format!",
                  "I2C Address"},
        ValueCase{"interrupt_interval_40", 0, "interruptInterval", "40", "Enter an integer between 0 and 31.",
                  "Orvane"},
        ValueCase{"focus_default_70000", 1, "focusAbsoluteDefault", "70000",
                  "Enter an integer between 0 and 65535.", "Orvane"},
        ValueCase{"roll_default_40000", 1, "rollAbsoluteDefault", "40000",
                  "Enter an integer between -32768 and 32767.", "Orvane"},
        ValueCase{"gain_70000", 2, "gainDefault", "70000", "Enter an integer between 0 and 65535.", "Orvane"},
        ValueCase{"backlight_maximum_65536", 2, "backlightCompensationMax", "65536",
                  "Enter an integer between 0 and 65535.", "Orvane"},
        ValueCase{"brightness_minimum_below_int16", 2, "brightnessMin", "-40000",
                  "Enter an integer between -32768 and 32767.", "Orvane"},
        ValueCase{"frame_height_70000", 3, "02", "70000", "Enter an integer between 0 and 65535.", "Orvane"},
        ValueCase{"frame_rate_5000", 3, "04", "5000",
                  "Enter a frame rate above 0 and at most 1000 frames per second, such as 30 or 29.97.",
                  "Orvane"}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

// Values inside a field's range reach it exactly, at both ends.
struct EdgeCase {
    const char *name;
    const char *box; // object name
    const char *text;
    std::size_t offset; // in channel 1's control block
    // Bytes to read back, 2 or 4.
    int width;
    // The raw unsigned bits, so a negative value is given in two's complement: -32768 in two bytes
    // is 0x8000.
    std::uint32_t stored;
};

void PrintTo(const EdgeCase &c, std::ostream *out) {
    *out << c.name;
}

class RangeEdgeTest : public GeneralConfigFixture, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(RangeEdgeTest, EdgeValuesLandExactly) {
    const EdgeCase &c = GetParam();
    // A 2768-byte record here, where the refusal test uses 4064 bytes; the control block is
    // therefore located through the record's layout and not at a fixed place.
    const zq::record::ConfigRecord original = VideoRecord(2768);
    auto chip = PlugWithRecord(original);
    ClickRead();
    SwitchMode(0);
    QLineEdit *box = Channel(0)->findChild<QLineEdit *>(QString::fromLatin1(c.box));
    Type(box, QString::fromLatin1(c.text));
    ClickWrite();
    // The streamed text is evaluated only when the assertion fails, and then messages[0] exists.
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    // Channel 1 on screen is index 0 here. For the focus case this gives the block's start plus
    // 32, and ReadLe takes two little-endian bytes from there.
    const std::size_t at = zq::record::ControlBlockOffset(original.layout(), 0) + c.offset;
    const auto written = *zq::record::ConfigRecord::FromImage(chip->record(), nullptr);
    EXPECT_EQ(written.ReadLe(at, static_cast<std::size_t>(c.width)), c.stored);
}

// The exposure case needs all 32 bits: 4294967295 does not fit a signed 32-bit integer, so parsing
// it as one would fail or change it.
INSTANTIATE_TEST_SUITE_P(
    Edges, RangeEdgeTest,
    ::testing::Values(EdgeCase{"focus_65535", "focusAbsoluteDefault", "65535", 32, 2, 65535},
                      EdgeCase{"brightness_minus_32768", "brightnessMin", "-32768", 152, 2, 0x8000},
                      EdgeCase{"exposure_maximum_32_bits", "exposureTimeAbsoluteMax", "4294967295", 28, 4,
                               0xFFFFFFFFu}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

} // namespace
} // namespace orvane::test
