// SPDX-License-Identifier: MIT
// Fields that differ from the chip's record (or the file's) are marked and say what the source
// holds; each can be put back alone, or all at once. Values the program sets by itself are
// marked the same way, say why, and are named in the review.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/window/field_marks.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::Speed;

// Each test plugs a virtual chip and reads it first, because a mark only has meaning against a
// source record. It then edits widgets as a user would and asks the window's own FieldMarks what
// it marked.
class FieldMarksTest : public GeneralConfigFixture {
protected:
    FieldMarks &marks() { return window->marks(); }
};

// One kind of field widget. The edit must move the field away from what the sample record holds,
// or the test fails at its first check after the edit.
struct MarkCase {
    const char *name;
    const char *field;
    std::function<void(QWidget *)> edit;
    // Goes into the tooltip text after "holds: ", so it is the value as displayed, such as "400
    // kHz" or "on", not the raw number in the record.
    const char *source_value; // as the tooltip names it
};

void PrintTo(const MarkCase &c, std::ostream *out) {
    *out << c.name;
}

class FieldMarkCaseTest : public FieldMarksTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(FieldMarkCaseTest, EditMarksAndRevertPutsTheChipsValueBack) {
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    auto *field = ctl<QWidget>(GetParam().field);
    ASSERT_NE(field, nullptr);
    // Taken after the read and before the edit: marking adds to the tooltip, and the revert must
    // bring back exactly this text.
    const QString tip = field->toolTip();
    EXPECT_FALSE(marks().IsMarked(field));
    GetParam().edit(field);
    EXPECT_TRUE(marks().IsMarked(field));
    // The state is also on the widget itself as a dynamic property, which has to change together
    // with IsMarked.
    EXPECT_TRUE(field->property("differs").toBool());
    EXPECT_TRUE(field->toolTip().contains(
        QStringLiteral("ZQ0001 at 1-1 holds: %1. Right-click to put it back.").arg(GetParam().source_value)))
        << field->toolTip().toStdString();
    EXPECT_TRUE(sheet->isWindowModified());
    ASSERT_TRUE(marks().Revert(field));
    EXPECT_FALSE(marks().IsMarked(field));
    EXPECT_FALSE(field->property("differs").toBool());
    EXPECT_EQ(field->toolTip(), tip);
    // This was the only edit, so putting it back must also clear the window's modified state and
    // leave nothing unsaved.
    EXPECT_FALSE(sheet->isWindowModified());
    EXPECT_FALSE(controller->HasUnsavedEdits());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldMarkCaseTest,
    ::testing::Values(
        MarkCase{"text", "vendorId",
                 [](QWidget *w) { static_cast<QLineEdit *>(w)->setText(QStringLiteral("0x1D6B")); },
                 "0x4030"},
        MarkCase{"list", "i2cSpeed", [](QWidget *w) { static_cast<QComboBox *>(w)->setCurrentIndex(1); },
                 "400 kHz"},
        MarkCase{"check_box", "interruptEnabled",
                 [](QWidget *w) { static_cast<QCheckBox *>(w)->setChecked(false); }, "on"},
        // An exclusive button is put back by checking its partner that was checked.
        MarkCase{"radio_button", "busPowered",
                 [](QWidget *w) {
                     // The click checks selfPowered, and exclusivity then unchecks busPowered, the
                     // field under test. Its source value is therefore "on", and the revert has to
                     // check it again.
                     w->parentWidget()->findChild<QRadioButton *>(QStringLiteral("selfPowered"))->click();
                 },
                 "on"}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

// Marks in a table are kept per cell and listed as "row,column". The edits at 2,1 and 3,4 share
// neither row nor column, so reverting the first must leave just "3,4".
TEST_F(FieldMarksTest, TableMarksEachCellAndRevertsOne) {
    PlugWithRecord(VideoRecord(4064));
    ClickRead();
    SwitchMode(0);
    QTableWidget *table = Channel(0)->controls()->frames(static_cast<int>(Speed::kSuper))->table();
    table->item(2, 1)->setText(QStringLiteral("1920"));
    table->item(3, 4)->setText(QStringLiteral("25"));
    EXPECT_EQ(marks().MarkedCells(table), (QStringList{"2,1", "3,4"}));
    EXPECT_TRUE(table->item(2, 1)->toolTip().contains(QStringLiteral("holds: 642")))
        << table->item(2, 1)->toolTip().toStdString();
    // An item with no background of its own returns a default QBrush, so a difference here means
    // the cell is coloured. The same comparison after the revert shows the colour is gone.
    EXPECT_NE(table->item(2, 1)->background(), QBrush());
    ASSERT_TRUE(marks().RevertCell(table, 2, 1));
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("642"));
    EXPECT_EQ(marks().MarkedCells(table), (QStringList{"3,4"}));
    EXPECT_EQ(table->item(2, 1)->background(), QBrush());
}

// Revert All Changes, from the Edit menu, shows the chip's record on every page again.
TEST_F(FieldMarksTest, RevertAllShowsTheChipsRecordAgain) {
    auto chip = PlugWithRecord(VideoRecord(4064));
    ClickRead();
    // One edit is on General Config and the other in a channel's frame table, so the revert has to
    // reach more than one page.
    Type("manufacturer", QStringLiteral("Other"));
    SwitchMode(0);
    Channel(0)
        ->controls()
        ->frames(static_cast<int>(Speed::kHigh))
        ->table()
        ->item(0, 1)
        ->setText(QStringLiteral("1"));
    // Makes sure there is something to revert; otherwise the checks after the action could pass
    // without it doing anything.
    ASSERT_TRUE(sheet->isWindowModified());
    Child<QAction>(sheet, QStringLiteral("actionRevertAll"))->trigger();
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(), QStringLiteral("Acme"));
    EXPECT_EQ(Channel(0)->controls()->frames(static_cast<int>(Speed::kHigh))->table()->item(0, 1)->text(),
              QStringLiteral("640"));
    EXPECT_EQ(marks().MarkedCount(), 0);
    EXPECT_FALSE(sheet->isWindowModified());
}

// Choosing two channels moves the product ID with them: the program's value is marked, says why,
// and the review names it.
TEST_F(FieldMarksTest, ProductIdTheChannelCountMovedIsMarkedAndNamed) {
    zq::record::ConfigRecord record = SampleRecord(4064, 4);
    // The starting ID for four channels. Choosing two must turn 0x1234 into 0x1232 without anyone
    // typing in the box.
    zq::record::SetProductId(record, 0x1234);
    auto chip = PlugWithRecord(record);
    ClickRead();
    prompts.dialog_handler = [](QDialog &) { return static_cast<int>(QDialog::Accepted); }; // Buffer Settings
    auto *channels = ctl<QComboBox>("channelConfig");
    channels->setCurrentIndex(1);
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test
    // emits it. Index 1 stands for two channels.
    emit channels->activated(1);
    auto *product = ctl<QLineEdit>("productId");
    ASSERT_EQ(product->text(), QStringLiteral("0x1232"));
    EXPECT_TRUE(marks().IsMarked(product));
    EXPECT_TRUE(product->toolTip().contains(
        QStringLiteral("Set by orvane: the product ID follows Channel Config (2 channels).")))
        << product->toolTip().toStdString();
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    // A review line reads page, label, chip's value, new value; a value the program set has the
    // reason as a fifth part.
    EXPECT_TRUE(prompts.reviews[0].changes.contains(
        QStringLiteral("General Config | Product ID | 0x1234 | 0x1232 | set by orvane: the product ID "
                       "follows Channel Config (2 "
                       "channels)")))
        << prompts.reviews[0].changes.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(prompts.reviews[0].callouts.contains(
        QStringLiteral("Set by orvane, not typed by you: Product ID (the product ID follows Channel Config "
                       "(2 channels)).")));
    // The count itself is called out too, from the four channels in the chip's record to the two
    // chosen.
    EXPECT_TRUE(prompts.reviews[0].callouts.contains(QStringLiteral("Channels: 4 become 2.")));
}

} // namespace
} // namespace orvane::test
