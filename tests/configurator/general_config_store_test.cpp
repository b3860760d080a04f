// SPDX-License-Identifier: MIT
// The General Config page's store: the checks of the ID, I2C and number boxes, each of which stops
// the whole write, and what reaches the chip.
#include <ostream>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;

// Drives the General Config page as a user would: plug in a chip with a known record, read it,
// type into a box, press Write, then compare the prompts shown with the record the chip holds. One
// table feeds the ID and I2C boxes, another the numeric boxes, and in both the edit follows the
// read, which fills the page from the chip. Plain tests cover the page before a record is read.
struct StoreCase {
    const char *name;
    const char *box; // object name
    const char *text;
    const char *message; // nullptr: no message
    const char *caption;
    std::uint16_t vendor; // the chip's vendor_id afterwards
    std::uint8_t i2c;     // the chip's i2c_address afterwards
    bool strings_stored;  // the manufacturer edit reached the chip
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of StoreCase;
// without it a failure would print the struct as raw bytes.
void PrintTo(const StoreCase &c, std::ostream *out) {
    *out << c.name;
}

class GeneralConfigStoreTest : public GeneralConfigFixture,
                               public ::testing::WithParamInterface<StoreCase> {};

TEST_P(GeneralConfigStoreTest, ChecksAndStops) {
    const StoreCase &c = GetParam();
    auto chip = PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    // A valid edit made ahead of the tested box. A write that left out just the bad box would
    // still store "Changed" and fail the case.
    SetText("manufacturer", QStringLiteral("Changed"));
    SetText(c.box, QString::fromLatin1(c.text));
    // Drops whatever the read reported, so the count below belongs to the write alone.
    prompts.messages.clear();
    ClickWrite();
    const ConfigRecord record = *ConfigRecord::FromImage(chip->record(), nullptr);
    if (c.message == nullptr) {
        EXPECT_TRUE(prompts.messages.empty());
    } else {
        // Ends the test unless exactly one message came, since the next lines index the first one.
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(prompts.messages[0].caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(prompts.messages[0].icon, PromptIcon::kWarning);
        EXPECT_TRUE(prompts.messages[0].owned);
    }
    // In vendor_without_prefix the typed digits equal the record's own 0x4030, so this check
    // cannot tell a refused write from an accepted one; the manufacturer string does.
    EXPECT_EQ(zq::record::VendorId(record), c.vendor);
    EXPECT_EQ(zq::record::I2cAddress(record), c.i2c);
    EXPECT_EQ(zq::record::GetStringDescriptorUtf8(record, zq::record::StringSlot::kManufacturer),
              c.strings_stored ? "Changed" : "Acme");
}

// Texts are compared exactly, down to the leading blank of " I2C Address". 0x12345 needs 17 bits
// and 0x100 needs nine; 0x90 fits in eight but sets the top bit, while 0x0D leaves it clear and is
// stored. The name field becomes part of the test name, so it must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralConfigStoreTest,
    ::testing::Values(
        StoreCase{"vendor_hex", "vendorId", "0x4031", nullptr, nullptr, 0x4031, 0x42, true},
        StoreCase{"vendor_without_prefix", "vendorId", "4030", "ERROR. Vendor ID should be in hex format!",
                  "Vendor ID", 0x4030, 0x42, false},
        StoreCase{"vendor_five_digits", "vendorId", "0x12345", "ERROR. Vendor ID should have a 16-bit value!",
                  "Vendor ID", 0x4030, 0x42, false},
        StoreCase{"product_not_hex", "productId", "0xZZ", "ERROR. Product ID should be in hex format!",
                  "Product ID", 0x4030, 0x42, false},
        StoreCase{"product_too_long", "productId", "0x123456",
                  "ERROR. Product ID should have a 16-bit value!", "Product ID", 0x4030, 0x42, false},
        StoreCase{"i2c_not_hex", "i2cAddress", "12", "ERROR. I2C Addr should be in hex format!",
                  "I2C Address", 0x4030, 0x42, false},
        StoreCase{"i2c_nine_bits", "i2cAddress", "0x100", "ERROR.  I2C Addr should be a 8-bit value!",
                  " I2C Address", 0x4030, 0x42, false},
        StoreCase{"i2c_bit_seven", "i2cAddress", "0x90", "ERROR.  I2C Addr 8th Bit should be 0!",
                  " I2C Address", 0x4030, 0x42, false},
        StoreCase{"i2c_valid", "i2cAddress", "0x0D", nullptr, nullptr, 0x4030, 0x0D, true}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

struct RangeCase {
    const char *box; // object name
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
    // Messages are not cleared after the read here, so a count of one also demands a read without
    // messages.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QString::fromLatin1(GetParam().message));
    // Compares the whole image, so a change to any other field fails as well.
    EXPECT_EQ(chip->record(), ImageOf(record));
}

// 256 lies one above the range and -1 one below it; empty text gets the same message as a number
// out of range. A box may appear twice, because these tests are named by index.
INSTANTIATE_TEST_SUITE_P(
    Boxes, GeneralConfigRangeTest,
    ::testing::Values(RangeCase{"maxPowerSuperSpeed", "256", "Enter an integer between 0 and 255."},
                      RangeCase{"maxPowerHighSpeed", "", "Enter an integer between 0 and 255."},
                      RangeCase{"interruptInterval", "300", "Enter an integer between 0 and 31."},
                      RangeCase{"maxPowerHighSpeed", "-1", "Enter an integer between 0 and 255."}));

class GeneralConfigPageTest : public GeneralConfigFixture {};

TEST_F(GeneralConfigPageTest, PowerLabelsFollowTyping) {
    SetText("maxPowerSuperSpeed", QStringLiteral("60"));
    SetText("maxPowerHighSpeed", QStringLiteral("60"));
    // The same 60 is worth 60 x 8 = 480 mA at SuperSpeed and 60 x 2 = 120 mA at high speed.
    EXPECT_EQ(ctl<QLabel>("maxPowerSuperSpeedCurrent")->text(), QStringLiteral("480 mA"));
    EXPECT_EQ(ctl<QLabel>("maxPowerHighSpeedCurrent")->text(), QStringLiteral("120 mA"));
    EXPECT_FALSE(ctl<QLabel>("maxPowerSuperSpeedCurrent")->isHidden());
}

// Before a record, no field shows a value no chip or file gave, and only choosing a chip, reading
// and loading are offered.
TEST_F(GeneralConfigPageTest, StartStateShowsNoValuesAndOffersOnlyReadingAndLoading) {
    for (QLineEdit *box : general->findChildren<QLineEdit *>())
        EXPECT_EQ(box->text(), QString()) << box->objectName().toStdString();
    for (QComboBox *list : general->findChildren<QComboBox *>())
        EXPECT_EQ(list->currentIndex(), -1) << list->objectName().toStdString();
    // The common base class takes in push buttons, check boxes and radio buttons; a button that is
    // not checkable reports false.
    for (QAbstractButton *button : general->findChildren<QAbstractButton *>())
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
    EXPECT_FALSE(ctl<QWidget>("writeConfiguration")->isEnabled());
    EXPECT_FALSE(ctl<QWidget>("vendorId")->isEnabled());
    EXPECT_TRUE(ctl<QWidget>("readConfiguration")->isEnabled());
    EXPECT_TRUE(ctl<QWidget>("readFromFile")->isEnabled());
    EXPECT_TRUE(ctl<QWidget>("chipList")->isEnabled());
    // isHidden reads the widget's own hide state; isVisible would also be false merely because a
    // parent is not shown.
    EXPECT_TRUE(ctl<QWidget>("gpio0Group")->isHidden());
    EXPECT_TRUE(ctl<QLabel>("revision")->isHidden());
}

} // namespace
} // namespace orvane::test
