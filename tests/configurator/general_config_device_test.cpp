// SPDX-License-Identifier: MIT
// "Read Configuration" and "Write Configuration" of the General Config page against virtual chips.
#include <ostream>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "configurator/device/record_store.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;

// A failed read says so first; the chip's answer and what to do follow.
const QString kCommError = QStringLiteral("Nothing was read. ");

// Runs the page's read and write buttons against virtual chips and compares three things: the
// widgets, the store and the bytes the chip holds afterwards. Most tests plug a chip with a sample
// record, click read, edit or choose something, and then check the outcome. Writes are judged by
// comparing the chip's image before and after, so a byte changed by accident shows up as well. The
// cases in this struct cover both record layouts, each with the chip found on its own and with the
// chip picked from the list.
struct ReadCase {
    const char *name;
    std::uint16_t length;
    int channels;
    bool picked; // chosen in the chip list rather than the only chip
};

void PrintTo(const ReadCase &c, std::ostream *out) {
    *out << c.name;
}

class GeneralConfigReadTest : public GeneralConfigFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(GeneralConfigReadTest, ShowsTheChipsValues) {
    const ReadCase &c = GetParam();
    PlugWithRecord(SampleRecord(c.length, c.channels));
    if (c.picked)
        PickChip(QStringLiteral("ZQ0001"));
    ctl<QPushButton>("readConfiguration")->click();
    ASSERT_TRUE(prompts.messages.empty())
        << prompts.messages[0].text.toStdString() << ": " << prompts.messages[0].detail.toStdString();
    EXPECT_EQ(ctl<QLineEdit>("vendorId")->text(), QStringLiteral("0x4030"));
    // The sample record's product ID ends in its channel count: two channels give 0x1232.
    EXPECT_EQ(ctl<QLineEdit>("productId")->text(), QString::asprintf("0x%04X", 0x1230 + c.channels));
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(), QStringLiteral("Acme"));
    EXPECT_EQ(ctl<QLineEdit>("description")->text(), QStringLiteral("Acme Bridge"));
    EXPECT_EQ(ctl<QLineEdit>("serialNumber")->text(), QStringLiteral("SN0042"));
    EXPECT_TRUE(ctl<QRadioButton>("busPowered")->isChecked());
    EXPECT_EQ(ctl<QLineEdit>("maxPowerSuperSpeed")->text(), QStringLiteral("112"));
    EXPECT_EQ(ctl<QLineEdit>("maxPowerHighSpeed")->text(), QStringLiteral("100"));
    // USB counts maximum power in steps of 8 mA at SuperSpeed and 2 mA at high speed, so 112 shows
    // as 896 mA and 100 as 200 mA.
    EXPECT_EQ(ctl<QLabel>("maxPowerSuperSpeedCurrent")->text(), QStringLiteral("896 mA"));
    EXPECT_EQ(ctl<QLabel>("maxPowerHighSpeedCurrent")->text(), QStringLiteral("200 mA"));
    EXPECT_FALSE(ctl<QLabel>("maxPowerSuperSpeedCurrent")->isHidden());
    EXPECT_EQ(ctl<QComboBox>("fifoClock")->currentText(), QStringLiteral("66 MHz"));
    EXPECT_EQ(ctl<QComboBox>("fifoMode")->currentText(), QStringLiteral("600 Mode"));
    // The list starts at one channel, so its index is the count less one.
    EXPECT_EQ(ctl<QComboBox>("channelConfig")->currentIndex(), c.channels - 1);
    EXPECT_EQ(sheet->PageCount(), c.channels + 1);
    // Page 0 is the general page, so the page at index c.channels belongs to the last channel.
    EXPECT_EQ(sheet->Page(c.channels)->caption(), QStringLiteral("FIFO Channel %1").arg(c.channels));
    EXPECT_EQ(ctl<QComboBox>("i2cSpeed")->currentText(), QStringLiteral("400 kHz"));
    EXPECT_EQ(ctl<QLineEdit>("i2cAddress")->text(), QStringLiteral("0x42"));
    EXPECT_TRUE(ctl<QCheckBox>("interruptEnabled")->isChecked());
    EXPECT_EQ(ctl<QLineEdit>("interruptInterval")->text(), QStringLiteral("7"));
    EXPECT_EQ(ctl<QLabel>("revision")->text(), QStringLiteral("ZQ-1.7.3"));
    EXPECT_TRUE(ctl<QCheckBox>("auxiliaryInterface")->isChecked());
    EXPECT_TRUE(ctl<QWidget>("writeConfiguration")->isEnabled());
    EXPECT_EQ(store().is_current_layout(), c.length == 4064);
    // The log pairs the size the program works with and the size the chip reported. For a readable
    // record the two agree, in either layout.
    const int app_size = c.length == 4064 ? 4064 : 2768;
    const std::string line =
        "App struct size: " + std::to_string(app_size) + ", size in device: " + std::to_string(c.length);
    EXPECT_NE(LogText().find(line), std::string::npos) << LogText();

    // The main window as a person would see it.
    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    // save does not create folders, so the path has to be made first. The case name in the file
    // name keeps the cases from overwriting each other's picture.
    EXPECT_TRUE(
        sheet->grab().save(QStringLiteral(ORVANE_ARTEFACTS "/orvane-general-config-%1.png").arg(c.name)));
}

INSTANTIATE_TEST_SUITE_P(Chips, GeneralConfigReadTest,
                         ::testing::Values(ReadCase{"current_only_chip", 4064, 2, false},
                                           ReadCase{"legacy_only_chip", 2768, 1, false},
                                           ReadCase{"current_picked", 4064, 4, true},
                                           ReadCase{"legacy_picked", 2768, 2, true}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

// The parameter is the record length itself, which selects the layout.
class GeneralConfigWriteTest : public GeneralConfigFixture,
                               public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(GeneralConfigWriteTest, ChipRecordChangesOnlyInEditedFields) {
    const ConfigRecord original = SampleRecord(GetParam(), 2);
    auto chip = PlugWithRecord(original);
    ctl<QPushButton>("readConfiguration")->click();
    ASSERT_TRUE(prompts.messages.empty());
    SetText("vendorId", QStringLiteral("0x1D6B"));
    SetText("maxPowerSuperSpeed", QStringLiteral("60"));
    ctl<QComboBox>("i2cSpeed")->setCurrentIndex(1); // "1 MHz"
    ctl<QPushButton>("writeConfiguration")->click();
    EXPECT_TRUE(prompts.messages.empty());

    const std::vector<std::uint8_t> before = ImageOf(original);
    const std::vector<std::uint8_t> after = chip->record();
    // Offsets can be compared only between images of equal size, and a write must not change the
    // size anyway.
    ASSERT_EQ(after.size(), before.size());
    // This offset differs with the layout, so it is looked up and not written as a number like the
    // others.
    const std::size_t aux = zq::record::AuxConfigOffset(original.layout());
    // Offset 3 is the power value and 4 and 5 are the vendor ID. Going from 0x4030 to 0x1D6B
    // changes both ID bytes, so both must be listed. An extra entry would mean the page rewrote
    // something nobody edited.
    EXPECT_EQ(ChangedOffsets(before, after), (std::vector<std::size_t>{3, 4, 5, aux}));
    EXPECT_EQ(after[3], 60);
    // The low byte comes first: 0x6B | (0x1D << 8) gives 0x1D6B.
    EXPECT_EQ(after[4] | (after[5] << 8), 0x1D6B);
    // The I2C speed sits in the low two bits. The mask keeps the other six as they were, and list
    // index 1 is stored as 01.
    EXPECT_EQ(after[aux], (before[aux] & ~0x03) | 0x01);
}

// gpio2_config goes to the chip with bit 5 as 0 whenever the page writes that byte.
TEST_P(GeneralConfigWriteTest, InterruptSwitchWritesGpio2WithBit5Clear) {
    const ConfigRecord original = SampleRecord(GetParam(), 2);
    auto chip = PlugWithRecord(original);
    ctl<QPushButton>("readConfiguration")->click();
    // The sample record has interrupts on, so one click turns them off. click also emits the
    // clicked signal, which setChecked would not.
    ctl<QCheckBox>("interruptEnabled")->click(); // "Interrupt Enabled" off
    ctl<QPushButton>("writeConfiguration")->click();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    const std::vector<std::uint8_t> before = ImageOf(original);
    const std::vector<std::uint8_t> after = chip->record();
    EXPECT_EQ(ChangedOffsets(before, after), (std::vector<std::size_t>{10}));
    // 0x30 is bits 4 and 5 together: bit 4 is the interrupt switch and bit 5 is the one cleared on
    // every write of this byte.
    EXPECT_EQ(after[10], before[10] & ~0x30); // interrupt off, bit 5 cleared, nothing else
}

INSTANTIATE_TEST_SUITE_P(Layouts, GeneralConfigWriteTest, ::testing::Values(4064, 2768));

// Adds nothing to the fixture. It gives the tests without parameters a suite name of their own.
class GeneralConfigDeviceTest : public GeneralConfigFixture {};

TEST_F(GeneralConfigDeviceTest, ReadFailureWithoutVideoDeviceShowsCommunicationError) {
    // No chip has been plugged in, so opening the device is what fails.
    ctl<QPushButton>("readConfiguration")->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    // Only the opening words are fixed. What follows depends on the error met.
    EXPECT_TRUE(prompts.messages[0].text.startsWith(kCommError)) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Read Configuration"));
    EXPECT_FALSE(ctl<QWidget>("writeConfiguration")->isEnabled());
    EXPECT_FALSE(ctl<QWidget>("auxiliaryInterface")->isEnabled());
    EXPECT_FALSE(store().has_record());
    EXPECT_NE(LogText().find(" ReadFromDevice: Could not open the device"), std::string::npos);
}

TEST_F(GeneralConfigDeviceTest, OversizedChipRecordIsRefused) {
    std::vector<std::uint8_t> image = ImageOf(SampleRecord(4064, 1));
    image.resize(4100, 0x55);
    // The length word is set to 4100 (0x1004, so 0x04 then 0x10) to match the enlarged image. Size
    // and word agree, which leaves the excess over 4064 as the ground for refusal.
    image[0] = 4100 & 0xFF;
    image[1] = 4100 >> 8;
    // Raw bytes go straight into the chip, because PlugWithRecord is given a ConfigRecord and this
    // image is too long to be one.
    plug_chip(1)->set_record(image);
    ctl<QPushButton>("readConfiguration")->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(kCommError)) << prompts.messages[0].text.toStdString();
    EXPECT_FALSE(store().has_record());
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(), QString()); // as it started
}

TEST_F(GeneralConfigDeviceTest, WriteWithoutRecordWritesNothing) {
    auto chip = plug_chip(1);
    const std::vector<std::uint8_t> stored = chip->record();
    // Called directly because the write button is disabled without a record, and a click on a
    // disabled button does nothing.
    controller->Write(general);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("No configuration has been read or loaded yet."));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Write Configuration"));
    EXPECT_EQ(chip->record(), stored);
}

TEST_F(GeneralConfigDeviceTest, AllocationCheckStopsTheWrite) {
    ConfigRecord record = SampleRecord(4064, 2);
    zq::record::SetFifoAlloc(record, 1, 2); // 4K + 4K of 16K
    auto chip = PlugWithRecord(record);
    ctl<QPushButton>("readConfiguration")->click();
    // Without an edit, a write that slipped through would be hard to tell from no write at all.
    SetText("vendorId", QStringLiteral("0x1111"));
    ctl<QPushButton>("writeConfiguration")->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("FIFO total allocation not equal to 16K"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Channel"));
    EXPECT_FALSE(prompts.messages[0].owned);
    // The check has to stop the write as a whole: not even the vendor ID may reach the chip.
    EXPECT_EQ(chip->record(), ImageOf(record));
}

// One change made by the user, in the FIFO mode or in the channel list, with the page count,
// product ID and list state that must follow from it.
struct ChannelCase {
    const char *name;
    int fifo_mode; // -1: change the channel list instead
    int channel_index;
    int pages;
    const char *product;
    bool list_enabled;
};

void PrintTo(const ChannelCase &c, std::ostream *out) {
    *out << c.name;
}

class GeneralConfigChannelTest : public GeneralConfigFixture,
                                 public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(GeneralConfigChannelTest, ChannelCountMovesPagesAndProductId) {
    const ChannelCase &c = GetParam();
    ConfigRecord record = SampleRecord(4064, 4);
    zq::record::SetProductId(record, 0x1234);
    PlugWithRecord(record);
    ctl<QPushButton>("readConfiguration")->click();
    // Four channel pages and the general page. The cases move away from this known start.
    ASSERT_EQ(sheet->PageCount(), 5);
    // Buffer Settings, which a new channel count opens, is confirmed.
    prompts.dialog_handler = [](QDialog &) { return static_cast<int>(QDialog::Accepted); };
    if (c.fifo_mode >= 0) {
        auto *mode = ctl<QComboBox>("fifoMode");
        mode->setCurrentIndex(c.fifo_mode);
        // As with a real choice in the list, activated has to be sent: setting the index alone
        // does not emit it.
        emit mode->activated(c.fifo_mode);
    } else {
        auto *channels = ctl<QComboBox>("channelConfig");
        channels->setCurrentIndex(c.channel_index);
        emit channels->activated(c.channel_index);
    }
    EXPECT_EQ(sheet->PageCount(), c.pages);
    EXPECT_EQ(ctl<QLineEdit>("productId")->text(), QString::fromLatin1(c.product));
    EXPECT_EQ(ctl<QComboBox>("channelConfig")->isEnabled(), c.list_enabled);
    // Adding or removing channel pages must not take the user away from the general page.
    EXPECT_EQ(sheet->ActiveIndex(), 0);
}

// In two_channels, index 1 means two channels, so 3 pages and a product ID ending in 2. In
// mode_245, mode 0 forces a single channel: 2 pages, an ID ending in 1 and a locked list, with
// channel_index unused.
INSTANTIATE_TEST_SUITE_P(Cases, GeneralConfigChannelTest,
                         ::testing::Values(ChannelCase{"two_channels", -1, 1, 3, "0x1232", true},
                                           ChannelCase{"same_count", -1, 3, 5, "0x1234", true},
                                           ChannelCase{"mode_245", 0, 0, 2, "0x1231", false}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

TEST_F(GeneralConfigDeviceTest, RecordIn245ModeLocksTheChannelList) {
    ConfigRecord record = SampleRecord(4064, 1);
    // Here the mode comes from the chip's record and not from a choice on the page, so the lock
    // has to be applied while the record is being shown.
    zq::record::SetFifoMode(record, zq::record::FifoMode::k245Mode);
    PlugWithRecord(record);
    ctl<QPushButton>("readConfiguration")->click();
    EXPECT_EQ(ctl<QComboBox>("fifoMode")->currentText(), QStringLiteral("245 Mode"));
    EXPECT_FALSE(ctl<QComboBox>("channelConfig")->isEnabled());
    // Shows that only the channel list is locked and not the page as a whole.
    EXPECT_TRUE(ctl<QWidget>("vendorId")->isEnabled());
}

TEST_F(GeneralConfigDeviceTest, BadProductIdLeavesPages) {
    PlugWithRecord(SampleRecord(4064, 4));
    ctl<QPushButton>("readConfiguration")->click();
    // Without the 0x prefix the text is not accepted as hex. The last digit of the ID follows the
    // channel count, so an unreadable ID has to stop the change before pages are removed.
    SetText("productId", QStringLiteral("1234"));
    auto *channels = ctl<QComboBox>("channelConfig");
    channels->setCurrentIndex(0);
    emit channels->activated(0);
    // Index 0 would have left 2 pages. All 5 remaining shows that the choice was rejected as a
    // whole.
    EXPECT_EQ(sheet->PageCount(), 5);
    EXPECT_TRUE(
        Shown(QStringLiteral("ERROR. Product ID should be in hex format!"), QStringLiteral("Product ID")));
}

} // namespace
} // namespace orvane::test
