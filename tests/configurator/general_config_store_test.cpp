// SPDX-License-Identifier: MIT
// The General Config page's store: the checks of the ID, I2C and number boxes, each of which stops
// the whole write, and what reaches the chip.
#include <ostream>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "tests/configurator/orvane_test_support.h"

namespace orvanetest {
namespace {

using zq::record::ConfigRecord;

struct StoreCase {
    const char *name;
    int box;
    const char *text;
    const char *message; // nullptr: no message
    const char *caption;
    std::uint16_t vendor; // the chip's vendor_id afterwards
    std::uint8_t i2c;     // the chip's i2c_address afterwards
    bool strings_stored;  // the manufacturer edit reached the chip
};

void PrintTo(const StoreCase &c, std::ostream *out) {
    *out << c.name;
}

class GeneralConfigStoreTest : public GeneralConfigFixture,
                               public ::testing::WithParamInterface<StoreCase> {};

TEST_P(GeneralConfigStoreTest, ChecksAndStops) {
    const StoreCase &c = GetParam();
    auto chip = PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    SetText(1021, QStringLiteral("Changed"));
    SetText(c.box, QString::fromLatin1(c.text));
    prompts.messages.clear();
    ClickWrite();
    const ConfigRecord record = *ConfigRecord::FromImage(chip->record(), nullptr);
    if (c.message == nullptr) {
        EXPECT_TRUE(prompts.messages.empty());
    } else {
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(prompts.messages[0].caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(prompts.messages[0].icon, PromptIcon::kWarning);
        EXPECT_TRUE(prompts.messages[0].owned);
    }
    EXPECT_EQ(zq::record::VendorId(record), c.vendor);
    EXPECT_EQ(zq::record::I2cAddress(record), c.i2c);
    EXPECT_EQ(zq::record::GetStringDescriptorUtf8(record, zq::record::StringSlot::kManufacturer),
              c.strings_stored ? "Changed" : "Acme");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralConfigStoreTest,
    ::testing::Values(
        StoreCase{"vendor_hex", 1014, "0x4031", nullptr, nullptr, 0x4031, 0x42, true},
        StoreCase{"vendor_without_prefix", 1014, "4030", "ERROR. Vendor ID should be in hex format!",
                  "Vendor ID", 0x4030, 0x42, false},
        StoreCase{"vendor_five_digits", 1014, "0x12345", "ERROR. Vendor ID should be have a 16-bit value!",
                  "Vendor ID", 0x4030, 0x42, false},
        StoreCase{"product_not_hex", 1015, "0xZZ", "ERROR. Product ID should be in hex format!", "Product ID",
                  0x4030, 0x42, false},
        StoreCase{"product_too_long", 1015, "0x123456", "ERROR. Product ID should be have a 16-bit value!",
                  "Product ID", 0x4030, 0x42, false},
        StoreCase{"i2c_not_hex", 1249, "12", "ERROR. I2C Addr should be in hex format!", "I2C Address",
                  0x4030, 0x42, false},
        StoreCase{"i2c_nine_bits", 1249, "0x100", "ERROR.  I2C Addr should be a 8-bit value!", " I2C Address",
                  0x4030, 0x42, false},
        StoreCase{"i2c_bit_seven", 1249, "0x90", "ERROR.  I2C Addr 8th Bit should be 0!", " I2C Address",
                  0x4030, 0x42, false},
        StoreCase{"i2c_valid", 1249, "0x0D", nullptr, nullptr, 0x4030, 0x0D, true}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

struct RangeCase {
    int box;
    const char *text;
    const char *message;
};

void PrintTo(const RangeCase &c, std::ostream *out) {
    *out << c.box << ":" << c.text;
}

class GeneralConfigRangeTest : public GeneralConfigFixture,
                               public ::testing::WithParamInterface<RangeCase> {};

TEST_P(GeneralConfigRangeTest, NumericBoxesAreRangeChecked) {
    const ConfigRecord record = SampleRecord(4064, 1);
    auto chip = PlugWithRecord(record);
    ClickRead();
    SetText(GetParam().box, QString::fromLatin1(GetParam().text));
    ClickWrite();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QString::fromLatin1(GetParam().message));
    EXPECT_EQ(chip->record(), ImageOf(record));
}

INSTANTIATE_TEST_SUITE_P(Boxes, GeneralConfigRangeTest,
                         ::testing::Values(RangeCase{1012, "256", "Enter an integer between 0 and 255."},
                                           RangeCase{1013, "", "Enter an integer between 0 and 255."},
                                           RangeCase{1103, "300", "Enter an integer between 0 and 31."},
                                           RangeCase{1335, "128", "Enter an integer between 0 and 127."}));

class GeneralConfigPageTest : public GeneralConfigFixture {};

TEST_F(GeneralConfigPageTest, PowerLabelsFollowTyping) {
    SetText(1012, QStringLiteral("60"));
    SetText(1013, QStringLiteral("60"));
    EXPECT_EQ(ctl<QLabel>(1321)->text(), QStringLiteral("480mA"));
    EXPECT_EQ(ctl<QLabel>(1322)->text(), QStringLiteral("120mA"));
    EXPECT_FALSE(ctl<QLabel>(1321)->isHidden());
}

TEST_F(GeneralConfigPageTest, StartStateOffersOnlyReadingAndLoading) {
    EXPECT_EQ(ctl<QLineEdit>(1014)->text(), QStringLiteral("0x4030"));
    EXPECT_EQ(ctl<QLineEdit>(1015)->text(), QStringLiteral("0x1234"));
    EXPECT_EQ(ctl<QLineEdit>(1021)->text(), QStringLiteral("Quor"));
    EXPECT_EQ(ctl<QLineEdit>(1022)->text(), QStringLiteral("Quor Superspeed Video Bridge"));
    EXPECT_EQ(ctl<QLineEdit>(1103)->text(), QStringLiteral("9"));
    EXPECT_EQ(ctl<QComboBox>(1051)->currentText(), QStringLiteral("4 Channels"));
    EXPECT_EQ(ctl<QComboBox>(1067)->currentText(), QStringLiteral("600 Mode"));
    EXPECT_FALSE(ctl<QWidget>(1282)->isEnabled());
    EXPECT_FALSE(ctl<QWidget>(1014)->isEnabled());
    EXPECT_TRUE(ctl<QWidget>(1283)->isEnabled());
    EXPECT_TRUE(ctl<QWidget>(1291)->isEnabled());
    EXPECT_TRUE(ctl<QWidget>(1335)->isEnabled());
    EXPECT_FALSE(ctl<QWidget>(1334)->isEnabled());
    EXPECT_TRUE(ctl<QWidget>(1314)->isHidden());
    EXPECT_TRUE(ctl<QLabel>(1313)->isHidden());
}

} // namespace
} // namespace orvanetest
