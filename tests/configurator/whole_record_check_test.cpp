// SPDX-License-Identifier: MIT
// Checks run over the whole record: every problem is listed at once with its page, field and
// reason, and choosing one goes to its field; nothing is written while any is left. A frame row
// is one unit; text past the room of its field is refused at the field, never cut.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/pages/range_settings_pages.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;
using zq::record::Speed;

class WholeRecordCheckTest : public GeneralConfigFixture {
protected:
    QTableWidget *SuperSpeedTable() {
        return Channel(0)->controls()->frames(static_cast<int>(Speed::kSuper))->table();
    }
    // Four faults on four pages.
    void MakeFourFaults() {
        Type("vendorId", QStringLiteral("4030"));
        Type("interruptInterval", QStringLiteral("40"));
        SwitchMode(0);
        SuperSpeedTable()->item(2, 2)->setText(QString()); // a row without its height
        Type(Child<QLineEdit>(Channel(0)->vid_settings(), QStringLiteral("gainDefault")),
             QStringLiteral("70000"));
        sheet->SetActivePage(0);
    }
};

TEST_F(WholeRecordCheckTest, EveryProblemIsListedAndChoosingOneGoesToItsField) {
    auto chip = PlugWithRecord(VideoRecord(4064));
    ClickRead();
    MakeFourFaults();
    prompts.problem_choices.push_back(2);
    ClickWrite();
    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_EQ(prompts.problem_lists.size(), 1u);
    EXPECT_EQ(prompts.problem_lists[0],
              (QStringList{"General Config | Vendor ID | ERROR. Vendor ID should be in hex format!",
                           "General Config | Interrupt bInterval | Enter an integer between 0 and 31.",
                           "FIFO Channel 1 \u203A Controls \u203A SS Frame Info | Resolution(height), row 3 "
                           "| A frame row needs "
                           "its width, height, pixel clock and FPS, or none of them; row 3 has no height.",
                           "FIFO Channel 1 \u203A Processing Unit config | Gain, Default | Enter an integer "
                           "between 0 and 65535."}));
    EXPECT_EQ(chip->record(), ImageOf(VideoRecord(4064)));
    // The chosen problem's field is in front and has the focus, at the cell at fault.
    EXPECT_EQ(sheet->ActiveIndex(), 1);
    EXPECT_EQ(sheet->focusWidget(), SuperSpeedTable());
    EXPECT_EQ(SuperSpeedTable()->currentRow(), 2);
    EXPECT_EQ(SuperSpeedTable()->currentColumn(), 2);
    EXPECT_TRUE(SuperSpeedTable()->isVisibleTo(sheet));
}

// Edit > Check Configuration lists the same problems without writing, and says when there are none.
TEST_F(WholeRecordCheckTest, CheckListsTheProblemsWithoutWriting) {
    auto chip = PlugWithRecord(VideoRecord(4064));
    ClickRead();
    Child<QAction>(sheet, QStringLiteral("actionCheck"))->trigger();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("The configuration shown has no problems."));
    MakeFourFaults();
    Child<QAction>(sheet, QStringLiteral("actionCheck"))->trigger();
    ASSERT_EQ(prompts.problem_lists.size(), 1u);
    EXPECT_EQ(prompts.problem_lists[0].size(), 4);
    EXPECT_TRUE(prompts.reviews.empty());
    EXPECT_EQ(chip->record(), ImageOf(VideoRecord(4064)));
}

struct RowCase {
    const char *name;
    int row;
    std::vector<std::pair<int, const char *>> cells; // column, text
    const char *message;
};

void PrintTo(const RowCase &c, std::ostream *out) {
    *out << c.name;
}

class FrameRowTest : public WholeRecordCheckTest, public ::testing::WithParamInterface<RowCase> {};

// A half-filled row or a rate of 0 never reaches the chip.
TEST_P(FrameRowTest, RowIsWholeOrEmpty) {
    ConfigRecord record = VideoRecord(4064);
    zq::record::SetFrameRow(record, 0, Speed::kSuper, 13, {});
    auto chip = PlugWithRecord(record);
    ClickRead();
    SwitchMode(0);
    for (const auto &[column, text] : GetParam().cells)
        SuperSpeedTable()->item(GetParam().row, column)->setText(QString::fromLatin1(text));
    ClickWrite();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QString::fromLatin1(GetParam().message));
    EXPECT_EQ(chip->record(), ImageOf(record));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FrameRowTest,
    ::testing::Values(
        RowCase{"width_alone",
                13,
                {{1, "800"}},
                "A frame row needs its width, height, pixel clock and FPS, or none of them; row 14 "
                "has no height, pixel clock, FPS."},
        RowCase{"rate_zero",
                0,
                {{4, "0"}},
                "Enter a frame rate above 0 and at most 1000 frames per second, such as 30 or 29.97."},
        RowCase{"rate_emptied",
                0,
                {{4, ""}},
                "A frame row needs its width, height, pixel clock and FPS, or none of them; row 1 has "
                "no FPS."}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

// A 200-character paste into a 31-character field is refused as a whole, and the field says why.
TEST_F(WholeRecordCheckTest, TextPastItsRoomIsRefusedAtTheField) {
    auto chip = PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    auto *box = ctl<QLineEdit>("manufacturer");
    auto *room = ctl<QLabel>("manufacturerRoom");
    EXPECT_EQ(room->text(), QStringLiteral("4 of 31"));
    box->setFocus();
    box->selectAll();
    QApplication::clipboard()->setText(QString(200, QLatin1Char('m')));
    box->paste();
    EXPECT_EQ(box->text(), QStringLiteral("Acme"));
    EXPECT_EQ(room->text(), QStringLiteral("Refused: at most 31"));
    Type(box, QString(31, QLatin1Char('n')));
    EXPECT_EQ(box->text(), QString(31, QLatin1Char('n')));
    QTest::keyClicks(box, QStringLiteral("o"));
    EXPECT_EQ(box->text(), QString(31, QLatin1Char('n')));
    ClickWrite();
    EXPECT_EQ(zq::record::GetStringDescriptorUtf8(*ConfigRecord::FromImage(chip->record(), nullptr),
                                                  zq::record::StringSlot::kManufacturer),
              std::string(31, 'n'));
}

} // namespace
} // namespace orvane::test
