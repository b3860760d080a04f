// SPDX-License-Identifier: MIT
// No silent value changes: a value that does not fit its field is refused with the field's range
// or format, never cut to fit, and the chip keeps its record.
#include <QLineEdit>
#include <QTableWidget>
#include <ostream>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/gen_controls.h"
#include "configurator/pages/range_settings_pages.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvanetest {
namespace {

using zq::record::Speed;

struct ValueCase {
    const char *name;
    int page; // 0 General Config, 1 Camera Settings Config, 2 Processing Unit config, 3 SS Frame Info
    int box;  // control id; for the frame page: row * 10 + column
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
        Type(Child<QLineEdit>(channel->cam_settings(), QStringLiteral("ctl%1").arg(c.box)),
             QString::fromLatin1(c.text));
        break;
    case 2:
        Type(Child<QLineEdit>(channel->vid_settings(), QStringLiteral("ctl%1").arg(c.box)),
             QString::fromLatin1(c.text));
        break;
    default:
        channel->controls()
            ->frames(static_cast<int>(Speed::kSuper))
            ->table()
            ->item(c.box / 10, c.box % 10)
            ->setText(QString::fromLatin1(c.text));
    }
    sheet->SetActivePage(0);
    ClickWrite();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QString::fromLatin1(c.message));
    EXPECT_EQ(prompts.messages[0].caption, QString::fromLatin1(c.caption));
    EXPECT_EQ(ChangedOffsets(ImageOf(original), chip->record()), std::vector<std::size_t>{});
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueChecksTest,
    ::testing::Values(
        ValueCase{"vendor_trailing_junk", 0, 1014, "0x12G4", "ERROR. Vendor ID should be in hex format!",
                  "Vendor ID"},
        ValueCase{"vendor_five_digits", 0, 1014, "0x12345", "ERROR. Vendor ID should be have a 16-bit value!",
                  "Vendor ID"},
        ValueCase{"product_trailing_space", 0, 1015, "0x1234 ", "ERROR. Product ID should be in hex format!",
                  "Product ID"},
        ValueCase{"i2c_trailing_junk", 0, 1249, "0x0DZ", "ERROR. I2C Addr should be in hex format!",
                  "I2C Address"},
        ValueCase{"interrupt_interval_40", 0, 1103, "40", "Enter an integer between 0 and 31.", "Orvane"},
        ValueCase{"focus_default_70000", 1, 1170, "70000", "Enter an integer between 0 and 65535.", "Orvane"},
        ValueCase{"roll_default_40000", 1, 1265, "40000", "Enter an integer between -32768 and 32767.",
                  "Orvane"},
        ValueCase{"gain_70000", 2, 1191, "70000", "Enter an integer between 0 and 65535.", "Orvane"},
        ValueCase{"backlight_maximum_65536", 2, 1270, "65536", "Enter an integer between 0 and 65535.",
                  "Orvane"},
        ValueCase{"brightness_minimum_below_int16", 2, 1185, "-40000",
                  "Enter an integer between -32768 and 32767.", "Orvane"},
        ValueCase{"frame_height_70000", 3, 2, "70000", "Enter an integer between 0 and 65535.", "Orvane"},
        ValueCase{"frame_rate_5000", 3, 4, "5000", "Enter an integer between 0 and 1000.", "Orvane"}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

// Values inside a field's range reach it exactly, at both ends.
struct EdgeCase {
    const char *name;
    int box;
    const char *text;
    std::size_t offset; // in channel 1's control block
    int width;
    std::uint32_t stored;
};

void PrintTo(const EdgeCase &c, std::ostream *out) {
    *out << c.name;
}

class RangeEdgeTest : public GeneralConfigFixture, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(RangeEdgeTest, EdgeValuesLandExactly) {
    const EdgeCase &c = GetParam();
    const zq::record::ConfigRecord original = VideoRecord(2768);
    auto chip = PlugWithRecord(original);
    ClickRead();
    SwitchMode(0);
    QLineEdit *box = Channel(0)->findChild<QLineEdit *>(QStringLiteral("ctl%1").arg(c.box));
    Type(box, QString::fromLatin1(c.text));
    ClickWrite();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    const std::size_t at = zq::record::ControlBlockOffset(original.layout(), 0) + c.offset;
    const auto written = *zq::record::ConfigRecord::FromImage(chip->record(), nullptr);
    EXPECT_EQ(written.ReadLe(at, static_cast<std::size_t>(c.width)), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Edges, RangeEdgeTest,
                         ::testing::Values(EdgeCase{"focus_65535", 1170, "65535", 32, 2, 65535},
                                           EdgeCase{"brightness_minus_32768", 1185, "-32768", 152, 2, 0x8000},
                                           EdgeCase{"exposure_maximum_32_bits", 1169, "4294967295", 28, 4,
                                                    0xFFFFFFFFu}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

} // namespace
} // namespace orvanetest
