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

namespace orvanetest {
namespace {

using zq::record::ConfigRecord;

const QString kCommError =
    QStringLiteral("device communication error. Please check if the device is properly plugged in");

struct ReadCase {
    const char *name;
    std::uint16_t length;
    int channels;
    bool by_serial;
};

void PrintTo(const ReadCase &c, std::ostream *out) {
    *out << c.name;
}

class GeneralConfigReadTest : public GeneralConfigFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(GeneralConfigReadTest, ShowsTheChipsValues) {
    const ReadCase &c = GetParam();
    PlugWithRecord(SampleRecord(c.length, c.channels));
    if (c.by_serial) {
        ctl<QRadioButton>(1333)->click();
        SetText(1334, QStringLiteral("ZQ0001"));
    }
    ctl<QPushButton>(1283)->click();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ctl<QLineEdit>(1014)->text(), QStringLiteral("0x4030"));
    EXPECT_EQ(ctl<QLineEdit>(1015)->text(), QString::asprintf("0x%04X", 0x1230 + c.channels));
    EXPECT_EQ(ctl<QLineEdit>(1021)->text(), QStringLiteral("Acme"));
    EXPECT_EQ(ctl<QLineEdit>(1022)->text(), QStringLiteral("Acme Bridge"));
    EXPECT_EQ(ctl<QLineEdit>(1023)->text(), QStringLiteral("SN0042"));
    EXPECT_TRUE(ctl<QRadioButton>(1028)->isChecked());
    EXPECT_EQ(ctl<QLineEdit>(1012)->text(), QStringLiteral("112"));
    EXPECT_EQ(ctl<QLineEdit>(1013)->text(), QStringLiteral("100"));
    EXPECT_EQ(ctl<QLabel>(1321)->text(), QStringLiteral("896mA"));
    EXPECT_EQ(ctl<QLabel>(1322)->text(), QStringLiteral("200mA"));
    EXPECT_FALSE(ctl<QLabel>(1321)->isHidden());
    EXPECT_EQ(ctl<QComboBox>(1049)->currentText(), QStringLiteral("66 MHz"));
    EXPECT_EQ(ctl<QComboBox>(1067)->currentText(), QStringLiteral("600 Mode"));
    EXPECT_EQ(ctl<QComboBox>(1051)->currentIndex(), c.channels - 1);
    EXPECT_EQ(sheet->PageCount(), c.channels + 1);
    EXPECT_EQ(sheet->Page(c.channels)->caption(), QStringLiteral("FIFO Channel %1").arg(c.channels));
    EXPECT_EQ(ctl<QComboBox>(1074)->currentText(), QStringLiteral("400KHZ"));
    EXPECT_EQ(ctl<QLineEdit>(1249)->text(), QStringLiteral("0x42"));
    EXPECT_TRUE(ctl<QCheckBox>(1251)->isChecked());
    EXPECT_EQ(ctl<QLineEdit>(1103)->text(), QStringLiteral("7"));
    EXPECT_EQ(ctl<QLabel>(1313)->text(), QStringLiteral("ZQ-1.7.3"));
    EXPECT_TRUE(ctl<QCheckBox>(1330)->isChecked());
    EXPECT_TRUE(ctl<QWidget>(1282)->isEnabled());
    EXPECT_EQ(Records().is_current_layout(), c.length == 4064);
    const int app_size = c.length == 4064 ? 4064 : 2768;
    const std::string line =
        "App struct size: " + std::to_string(app_size) + ", size in device: " + std::to_string(c.length);
    EXPECT_NE(LogText().find(line), std::string::npos) << LogText();

    // The main window as a person would see it.
    QDir().mkpath(QStringLiteral(ORVANE_ARTEFACTS));
    EXPECT_TRUE(
        sheet->grab().save(QStringLiteral(ORVANE_ARTEFACTS "/orvane-general-config-%1.png").arg(c.name)));
}

INSTANTIATE_TEST_SUITE_P(Chips, GeneralConfigReadTest,
                         ::testing::Values(ReadCase{"current_by_index", 4064, 2, false},
                                           ReadCase{"legacy_by_index", 2768, 1, false},
                                           ReadCase{"current_by_serial", 4064, 4, true},
                                           ReadCase{"legacy_by_serial", 2768, 2, true}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

class GeneralConfigWriteTest : public GeneralConfigFixture,
                               public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(GeneralConfigWriteTest, ChipRecordChangesOnlyInEditedFields) {
    const ConfigRecord original = SampleRecord(GetParam(), 2);
    auto chip = PlugWithRecord(original);
    ctl<QPushButton>(1283)->click();
    ASSERT_TRUE(prompts.messages.empty());
    SetText(1014, QStringLiteral("0x1D6B"));
    SetText(1012, QStringLiteral("60"));
    ctl<QComboBox>(1074)->setCurrentIndex(1); // "1MHZ"
    ctl<QPushButton>(1282)->click();
    EXPECT_TRUE(prompts.messages.empty());

    const std::vector<std::uint8_t> before = ImageOf(original);
    const std::vector<std::uint8_t> after = chip->record();
    ASSERT_EQ(after.size(), before.size());
    const std::size_t aux = zq::record::AuxConfigOffset(original.layout());
    EXPECT_EQ(ChangedOffsets(before, after), (std::vector<std::size_t>{3, 4, 5, aux}));
    EXPECT_EQ(after[3], 60);
    EXPECT_EQ(after[4] | (after[5] << 8), 0x1D6B);
    EXPECT_EQ(after[aux], (before[aux] & ~0x03) | 0x01);
}

// gpio2_config goes to the chip with bit 5 as 0 whenever the page writes that byte.
TEST_P(GeneralConfigWriteTest, InterruptSwitchWritesGpio2WithBit5Clear) {
    const ConfigRecord original = SampleRecord(GetParam(), 2);
    auto chip = PlugWithRecord(original);
    ctl<QPushButton>(1283)->click();
    ctl<QCheckBox>(1251)->click(); // "Interrupt Enabled" off
    ctl<QPushButton>(1282)->click();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    const std::vector<std::uint8_t> before = ImageOf(original);
    const std::vector<std::uint8_t> after = chip->record();
    EXPECT_EQ(ChangedOffsets(before, after), (std::vector<std::size_t>{10}));
    EXPECT_EQ(after[10], before[10] & ~0x30); // interrupt off, bit 5 cleared, nothing else
}

INSTANTIATE_TEST_SUITE_P(Layouts, GeneralConfigWriteTest, ::testing::Values(4064, 2768));

class GeneralConfigDeviceTest : public GeneralConfigFixture {};

TEST_F(GeneralConfigDeviceTest, ReadFailureWithoutVideoDeviceShowsCommunicationError) {
    ctl<QPushButton>(1283)->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, kCommError);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Read Configuration"));
    EXPECT_FALSE(ctl<QWidget>(1282)->isEnabled());
    EXPECT_FALSE(ctl<QWidget>(1330)->isEnabled());
    EXPECT_FALSE(Records().has_active());
    EXPECT_NE(LogText().find(" ReadFromDevice: Could not open the device"), std::string::npos);
}

TEST_F(GeneralConfigDeviceTest, OversizedChipRecordIsRefused) {
    std::vector<std::uint8_t> image = ImageOf(SampleRecord(4064, 1));
    image.resize(4100, 0x55);
    image[0] = 4100 & 0xFF;
    image[1] = 4100 >> 8;
    plug_chip(1)->set_record(image);
    ctl<QPushButton>(1283)->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, kCommError);
    EXPECT_FALSE(Records().has_active());
    EXPECT_EQ(ctl<QLineEdit>(1021)->text(), QStringLiteral("Quor"));
}

TEST_F(GeneralConfigDeviceTest, WriteWithoutRecordWritesNothing) {
    auto chip = plug_chip(1);
    const std::vector<std::uint8_t> stored = chip->record();
    general->OnWriteConfiguration();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("No configuration has been read or loaded yet."));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Write Configuration"));
    EXPECT_EQ(chip->record(), stored);
}

TEST_F(GeneralConfigDeviceTest, AllocationCheckStopsTheWrite) {
    ConfigRecord record = SampleRecord(4064, 2);
    zq::record::SetFifoAlloc(record, 1, 2); // 4K + 4K of 16K
    auto chip = PlugWithRecord(record);
    ctl<QPushButton>(1283)->click();
    SetText(1014, QStringLiteral("0x1111"));
    ctl<QPushButton>(1282)->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("FIFO total allocation not equal to 16K"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Channel"));
    EXPECT_FALSE(prompts.messages[0].owned);
    EXPECT_EQ(chip->record(), ImageOf(record));
}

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
    ctl<QPushButton>(1283)->click();
    ASSERT_EQ(sheet->PageCount(), 5);
    if (c.fifo_mode >= 0) {
        auto *mode = ctl<QComboBox>(1067);
        mode->setCurrentIndex(c.fifo_mode);
        emit mode->activated(c.fifo_mode);
    } else {
        auto *channels = ctl<QComboBox>(1051);
        channels->setCurrentIndex(c.channel_index);
        emit channels->activated(c.channel_index);
    }
    EXPECT_EQ(sheet->PageCount(), c.pages);
    EXPECT_EQ(ctl<QLineEdit>(1015)->text(), QString::fromLatin1(c.product));
    EXPECT_EQ(ctl<QComboBox>(1051)->isEnabled(), c.list_enabled);
    EXPECT_EQ(sheet->ActiveIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneralConfigChannelTest,
                         ::testing::Values(ChannelCase{"two_channels", -1, 1, 3, "0x1232", true},
                                           ChannelCase{"same_count", -1, 3, 5, "0x1234", true},
                                           ChannelCase{"mode_245", 0, 0, 2, "0x1231", false}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

TEST_F(GeneralConfigDeviceTest, RecordIn245ModeLocksTheChannelList) {
    ConfigRecord record = SampleRecord(4064, 1);
    zq::record::SetFifoMode(record, zq::record::FifoMode::k245Mode);
    PlugWithRecord(record);
    ctl<QPushButton>(1283)->click();
    EXPECT_EQ(ctl<QComboBox>(1067)->currentText(), QStringLiteral("245 Mode"));
    EXPECT_FALSE(ctl<QComboBox>(1051)->isEnabled());
    EXPECT_TRUE(ctl<QWidget>(1014)->isEnabled());
}

TEST_F(GeneralConfigDeviceTest, BadProductIdLeavesPages) {
    PlugWithRecord(SampleRecord(4064, 4));
    ctl<QPushButton>(1283)->click();
    SetText(1015, QStringLiteral("1234"));
    auto *channels = ctl<QComboBox>(1051);
    channels->setCurrentIndex(0);
    emit channels->activated(0);
    EXPECT_EQ(sheet->PageCount(), 5);
    EXPECT_TRUE(
        Shown(QStringLiteral("ERROR. Product ID should be in hex format!"), QStringLiteral("Product ID")));
}

} // namespace
} // namespace orvanetest
