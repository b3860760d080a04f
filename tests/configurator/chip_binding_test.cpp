// SPDX-License-Identifier: MIT
// A record goes back to the chip it was read from. With three chips on the bus: the chip read
// leaves and Write waits (the window says so) instead of writing to whichever chip now sits at
// its list position; it returns and Write is ready again; a chip list that selects another chip
// makes Write ask which; the chip list follows chips as they come and go.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;

// A record whose serial number string is the one the chip enumerates with.
ConfigRecord RecordOf(const std::string &serial) {
    ConfigRecord record = SampleRecord(4064, 1);
    std::string error;
    zq::record::PutStringDescriptorUtf8(record, zq::record::StringSlot::kSerialNumber, serial, &error);
    return record;
}

class ChipBindingTest : public GeneralConfigFixture {
protected:
    void PlugThree() {
        for (std::uint8_t port = 1; port <= 3; ++port)
            chips.push_back(PlugAt(port));
    }
    std::shared_ptr<vchip::virtual_chip> PlugAt(std::uint8_t port) {
        return GeneralConfigFixture::PlugAt(port, RecordOf("ZQ000" + std::to_string(port)));
    }
    // The chip list as it shows now, after its next look at the bus.
    QStringList Listed() {
        QApplication::processEvents();
        auto *list = ctl<QTreeWidget>("chipList");
        QStringList rows;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            rows << list->topLevelItem(r)->text(0) + QLatin1Char(' ') + list->topLevelItem(r)->text(1);
        return rows;
    }
    QString Banner() { return Child<QLabel>(sheet, QStringLiteral("sourceBanner"))->text(); }
    QPushButton *WriteButton() { return ctl<QPushButton>("writeConfiguration"); }

    std::vector<std::shared_ptr<vchip::virtual_chip>> chips;
};

TEST_F(ChipBindingTest, ChipListFollowsChipsAsTheyComeAndGo) {
    PlugThree();
    QTRY_COMPARE_WITH_TIMEOUT(Listed(), (QStringList{"ZQ0001 1-1", "ZQ0002 1-2", "ZQ0003 1-3"}), 5000);
    bus->unplug(chips[1]);
    QTRY_COMPARE_WITH_TIMEOUT(Listed(), (QStringList{"ZQ0001 1-1", "ZQ0003 1-3"}), 5000);
    chips[1] = PlugAt(2);
    QTRY_COMPARE_WITH_TIMEOUT(Listed(), (QStringList{"ZQ0001 1-1", "ZQ0002 1-2", "ZQ0003 1-3"}), 5000);
    auto *list = ctl<QTreeWidget>("chipList");
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("SuperSpeed"));
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("no"));
}

// A program that holds a chip binds its vendor interface to usbfs; the list says so.
TEST_F(ChipBindingTest, ChipListSaysWhichChipAProgramHolds) {
    vchip::plug_options held;
    held.interface_drivers = {"", "", "usbfs"};
    plug(zqtest::chip_at_port(1), held);
    plug(zqtest::chip_at_port(2));
    QTRY_COMPARE_WITH_TIMEOUT(ctl<QTreeWidget>("chipList")->topLevelItemCount(), 2, 5000);
    EXPECT_EQ(ctl<QTreeWidget>("chipList")->topLevelItem(0)->text(3), QStringLiteral("yes"));
    EXPECT_EQ(ctl<QTreeWidget>("chipList")->topLevelItem(1)->text(3), QStringLiteral("no"));
}

// The chip read leaves: the window says so, Write waits, and a write asked for anyway goes to no
// other chip. It comes back: Write is ready again and the record goes to it.
TEST_F(ChipBindingTest, WriteWaitsForTheChipReadAndGoesNowhereElse) {
    PlugThree();
    PickChip(QStringLiteral("ZQ0001"));
    ClickRead();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].detail.toStdString();
    Type("vendorId", QStringLiteral("0x1D6B"));
    const std::vector<std::uint8_t> second = chips[1]->record();
    const std::vector<std::uint8_t> third = chips[2]->record();

    bus->unplug(chips[0]);
    QTRY_VERIFY_WITH_TIMEOUT(!WriteButton()->isEnabled(), 5000);
    EXPECT_TRUE(
        Banner().contains(QStringLiteral("ZQ0001 at 1-1 is not on the bus: Write waits until it returns")))
        << Banner().toStdString();
    controller->Write(general); // as the menu or a shortcut would
    EXPECT_TRUE(
        Shown(QStringLiteral("ZQ0001 at 1-1, which this configuration was read from, is not on the bus. "
                             "Plug it in again, or select another chip in the chip list to write to it."),
              QStringLiteral("Write Configuration")));
    EXPECT_EQ(chips[1]->record(), second);
    EXPECT_EQ(chips[2]->record(), third);
    EXPECT_TRUE(prompts.reviews.empty());

    chips[0] = PlugAt(1);
    QTRY_VERIFY_WITH_TIMEOUT(WriteButton()->isEnabled(), 5000);
    EXPECT_FALSE(Banner().contains(QStringLiteral("not on the bus"))) << Banner().toStdString();
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    EXPECT_EQ(prompts.reviews[0].target, QStringLiteral("&Write to ZQ0001 at 1-1"));
    EXPECT_EQ(zq::record::VendorId(*ConfigRecord::FromImage(chips[0]->record(), nullptr)), 0x1D6B);
    EXPECT_EQ(chips[1]->record(), second);
    EXPECT_EQ(chips[2]->record(), third);
}

struct SelectionCase {
    const char *name;
    int answer;  // -1 Cancel, 0 the chip read from, 1 the chip selected
    int written; // the chip that holds the edit afterwards (-1: none)
};

void PrintTo(const SelectionCase &c, std::ostream *out) {
    *out << c.name;
}

class ChipSelectionTest : public ChipBindingTest, public ::testing::WithParamInterface<SelectionCase> {};

// The chip list selects another chip than the one read: Write names both and asks which.
TEST_P(ChipSelectionTest, WriteAsksWhichChip) {
    PlugThree();
    PickChip(QStringLiteral("ZQ0001"));
    ClickRead();
    Type("manufacturer", QStringLiteral("Edited"));
    PickChip(QStringLiteral("ZQ0002"));
    std::vector<std::vector<std::uint8_t>> before;
    for (const auto &chip : chips)
        before.push_back(chip->record());
    prompts.choose_answers.push_back(GetParam().answer);
    ClickWrite();
    ASSERT_EQ(prompts.choices_asked.size(), 1u);
    EXPECT_EQ(prompts.choices_asked[0].text,
              QStringLiteral(
                  "This configuration was read from ZQ0001 at 1-1, but the chip list selects ZQ0002 at 1-2. "
                  "Which chip should it be written to?"));
    EXPECT_EQ(prompts.choice_lists[0], (QStringList{QStringLiteral("Write to ZQ0001 at 1-1 (read from)"),
                                                    QStringLiteral("Write to ZQ0002 at 1-2 (selected)")}));
    for (int c = 0; c < 3; ++c) {
        const ConfigRecord now =
            *ConfigRecord::FromImage(chips[static_cast<std::size_t>(c)]->record(), nullptr);
        const bool edited =
            zq::record::GetStringDescriptorUtf8(now, zq::record::StringSlot::kManufacturer) == "Edited";
        EXPECT_EQ(edited, c == GetParam().written) << "chip " << c;
    }
    if (GetParam().answer == 1) {
        // Writing one chip's record to another copies its serial number: the review says so.
        ASSERT_EQ(prompts.reviews.size(), 1u);
        const QString callouts = prompts.reviews[0].callouts.join(QStringLiteral(" "));
        EXPECT_TRUE(callouts.contains(QStringLiteral("This configuration was read from ZQ0001 at 1-1; it is "
                                                     "written to ZQ0002 at 1-2.")))
            << callouts.toStdString();
        EXPECT_TRUE(callouts.contains(QStringLiteral("Serial number: \"ZQ0002\" becomes \"ZQ0001\".")));
        EXPECT_TRUE(callouts.contains(QStringLiteral(
            "ZQ0001 at 1-1 already has the serial number \"ZQ0001\": two chips would share it.")))
            << callouts.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ChipSelectionTest,
                         ::testing::Values(SelectionCase{"cancel", -1, -1}, SelectionCase{"chip_read", 0, 0},
                                           SelectionCase{"chip_selected", 1, 1}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

// A file goes to the chip the user picks: with several chips on the bus, the chip chosen for
// reading is not taken for it, and Write waits for a choice.
TEST_F(ChipBindingTest, FileGoesToTheChipTheUserPicks) {
    PlugThree();
    QTRY_COMPARE_WITH_TIMEOUT(Listed().size(), 3, 5000);
    WriteBytes(dir / "board.bin", ImageOf(RecordOf("ZQ0002")));
    prompts.file_answers.push_back(QString::fromStdString((dir / "board.bin").string()));
    ctl<QPushButton>("readFromFile")->click();
    ASSERT_TRUE(store().has_record());
    EXPECT_FALSE(WriteButton()->isEnabled());
    EXPECT_TRUE(Banner().endsWith(QStringLiteral("Select the chip to write it to in the chip list.")))
        << Banner().toStdString();
    PickChip(QStringLiteral("ZQ0003"));
    ASSERT_TRUE(WriteButton()->isEnabled());
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    EXPECT_EQ(prompts.reviews[0].target, QStringLiteral("&Write to ZQ0003 at 1-3"));
    EXPECT_TRUE(prompts.reviews[0].callouts.contains(
        QStringLiteral("ZQ0002 at 1-2 already has the serial number \"ZQ0002\": two chips would share it.")));
}

} // namespace
} // namespace orvane::test
