// SPDX-License-Identifier: MIT
// The window against `zq312-virtual --chips 3`, steered through the launcher's control socket as a
// person would steer real chips: the chip read is unplugged (Write waits, the window says so, no
// other chip is written), plugged in again (Write is ready and goes to it); a request the chip
// leaves unanswered during the check before a write stops the write.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "tests/configurator/orvane_test_support.h"
#include "tests/testing/control_fixture.h"
#include "zq312.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;
using zq::record::StringSlot;

class LauncherChipsTest : public zqtest::ControlledChips, public GeneralConfigPage {
protected:
    void SetUp() override {
        ControlledChips::SetUp();
        OpenPage();
        ASSERT_EQ(listed(), 3u);
    }
    void TearDown() override { ClosePage(); }

    // A chip's record as the library reads it, found by its serial number.
    static ConfigRecord ChipRecord(const char *serial) {
        std::vector<std::uint8_t> image(ZQ_CONFIG_RECORD_SIZE);
        ZQ_HANDLE handle = nullptr;
        EXPECT_EQ(ZQ_Create(serial, ZQ_MATCH_SERIAL, &handle), ZQ_SUCCESS) << serial;
        EXPECT_EQ(ZQ_GetChipConfiguration(handle, image.data()), ZQ_SUCCESS) << serial;
        EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
        return *ConfigRecord::FromImage(image, nullptr);
    }
    static std::string Manufacturer(const char *serial) {
        return zq::record::GetStringDescriptorUtf8(ChipRecord(serial), StringSlot::kManufacturer);
    }
    QString Banner() { return Child<QLabel>(sheet, QStringLiteral("sourceBanner"))->text(); }
    bool WriteReady() { return ctl<QPushButton>("writeConfiguration")->isEnabled(); }
};

TEST_F(LauncherChipsTest, UnpluggedChipWaitsAndNoOtherChipIsWritten) {
    PickChip(QStringLiteral("ZQ0001"));
    ClickRead();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].detail.toStdString();
    ASSERT_EQ(ctl<QLineEdit>("serialNumber")->text(), QStringLiteral("ZQ0001"));
    Type("manufacturer", QStringLiteral("Written"));
    const ConfigRecord second = ChipRecord("ZQ0002");
    const ConfigRecord third = ChipRecord("ZQ0003");

    control("unplug 1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !WriteReady(); }, 5000));
    EXPECT_TRUE(
        Banner().startsWith(QStringLiteral("ZQ0001 at 1-1 is not on the bus: Write waits until it returns.")))
        << Banner().toStdString();
    controller->Write(general);
    EXPECT_TRUE(prompts.reviews.empty());
    EXPECT_EQ(ChipRecord("ZQ0002"), second);
    EXPECT_EQ(ChipRecord("ZQ0003"), third);

    control("plug 1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return WriteReady(); }, 5000));
    EXPECT_FALSE(Banner().contains(QStringLiteral("not on the bus"))) << Banner().toStdString();
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    EXPECT_EQ(Manufacturer("ZQ0001"), "Written");
    EXPECT_EQ(ChipRecord("ZQ0002"), second);
    EXPECT_EQ(ChipRecord("ZQ0003"), third);
}

TEST_F(LauncherChipsTest, UnansweredRequestStopsTheWrite) {
    PickChip(QStringLiteral("ZQ0002"));
    ClickRead();
    const ConfigRecord before = ChipRecord("ZQ0002");
    Type("manufacturer", QStringLiteral("Written"));
    control("nak 2 1 1");
    ClickWrite();
    EXPECT_TRUE(prompts.reviews.empty());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Nothing was written to the chip."));
    EXPECT_TRUE(prompts.messages[0].detail.contains(QStringLiteral("ZQ0002 at 1-2")))
        << prompts.messages[0].detail.toStdString();
    EXPECT_EQ(ChipRecord("ZQ0002"), before);
    ClickWrite(); // answered this time
    ASSERT_EQ(prompts.reviews.size(), 1u);
    EXPECT_EQ(Manufacturer("ZQ0002"), "Written");
}

} // namespace
} // namespace orvane::test
