// SPDX-License-Identifier: MIT
// Edits are never dropped without asking: Enter in a field does not read the chip, Escape does
// not close the window, closing, reading or loading over edits asks Save / Discard / Cancel,
// switching a channel to advanced mode keeps the edits, and the title marks a modified record.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <ostream>

#include "configurator/device/record_store.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/channel_controls.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

// Drives the configurator window against a virtual chip and checks what becomes of typed values
// that have not been written yet. A test plugs in a chip with a prepared record, reads it with
// ClickRead, types into fields and then presses a key, writes, reads, loads, closes or switches
// mode. Answers to dialogs must be queued in prompts before the action that asks; the recorded
// questions are checked afterwards. Reading, loading and closing share one table of answers, so
// the expected outcome of Cancel, Discard and Save is stated once for all three.
class UnsavedEditsTest : public GeneralConfigFixture {
public:
    // The tests that check isVisible() or send keys need a window that is really shown.
    // ASSERT_TRUE returns only from this helper, so after a failed exposure the calling test is
    // marked failed but runs on.
    void ShowWindow() {
        sheet->show();
        QApplication::setActiveWindow(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    }
    // Counts requests numbered 1 whose direction bit 0x80 says device to host; a host-to-device
    // request with the same number is not counted. The total covers the chip's whole request log,
    // so callers compare a count from before an action with one from after it.
    int RecordReads(const vchip::virtual_chip &chip) const {
        int reads = 0;
        for (const auto &request : chip.requests())
            reads += request.setup.request == 1 && (request.setup.request_type & 0x80) != 0;
        return reads;
    }
    // The lookup starts at the channel's own settings page because every channel page has a field
    // with this object name.
    QString ChannelName(int channel) {
        return Child<QLineEdit>(Channel(channel)->settings(), QStringLiteral("channelDescription"))->text();
    }
};

TEST_F(UnsavedEditsTest, EnterInAFieldDoesNotReadTheChip) {
    auto chip = PlugWithRecord(SampleRecord(4064, 1));
    ShowWindow();
    ClickRead();
    // Taken after ClickRead, so that read's own requests are in the baseline and equality below
    // means the keys added none.
    const int reads = RecordReads(*chip);
    Type("vendorId", QStringLiteral("0x1D6B"));
    // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are
    // tried.
    QTest::keyClick(ctl<QLineEdit>("vendorId"), Qt::Key_Return);
    QTest::keyClick(ctl<QLineEdit>("manufacturer"), Qt::Key_Enter);
    EXPECT_EQ(RecordReads(*chip), reads);
    EXPECT_EQ(ctl<QLineEdit>("vendorId")->text(), QStringLiteral("0x1D6B"));
}

TEST_F(UnsavedEditsTest, EscapeDoesNotCloseTheWindow) {
    PlugWithRecord(SampleRecord(4064, 1));
    ShowWindow();
    ClickRead();
    QTest::keyClick(ctl<QLineEdit>("vendorId"), Qt::Key_Escape);
    // The first Escape starts at a field, the second goes straight to the window, as when no field
    // handles the key.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(UnsavedEditsTest, TitleMarksEditsUntilTheyAreWritten) {
    auto chip = PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    // Lets queued events run first, so a deferred update of the modified flag is seen; the same
    // holds before each check below.
    QApplication::processEvents();
    EXPECT_FALSE(sheet->isWindowModified());
    Type("manufacturer", QStringLiteral("Changed"));
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isWindowModified());
    Type("manufacturer", QStringLiteral("Acme")); // back to what the chip holds
    QApplication::processEvents();
    // The mark follows the difference from the chip's record, not the fact that something was
    // typed.
    EXPECT_FALSE(sheet->isWindowModified());
    Type("manufacturer", QStringLiteral("Changed"));
    ClickWrite();
    QApplication::processEvents();
    // The field still differs from the record first plugged in; the mark clears because the
    // written record is now the one compared with.
    EXPECT_FALSE(sheet->isWindowModified());
    EXPECT_TRUE(sheet->windowTitle().startsWith(QStringLiteral("Orvane")));
    // The title holds the place where the mark shows.
    EXPECT_TRUE(sheet->windowTitle().contains(QStringLiteral("[*]"))) << sheet->windowTitle().toStdString();
}

// In the table below edit_kept and saved are never both true: Save stores the edits and then lets
// the action go on, which replaces them on screen. When closing, edit_kept stands for the window
// staying open.
struct AskCase {
    const char *name;
    UnsavedChoice answer;
    bool edit_kept; // the edit is still on screen afterwards
    bool saved;     // the edits went to a file first
};

void PrintTo(const AskCase &c, std::ostream *out) {
    *out << c.name;
}

class ReadOverEditsTest : public UnsavedEditsTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(ReadOverEditsTest, ReadingAsks) {
    const AskCase &c = GetParam();
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    Type("manufacturer", QStringLiteral("Edited"));
    prompts.unsaved_answers.push_back(c.answer);
    // Queued for every answer, though only Save asks for a file; the exists() check then shows
    // that Cancel and Discard wrote none.
    prompts.file_answers.push_back(QString::fromStdString((dir / "kept.bin").string()));
    ClickRead();
    // Exactly one question also proves that the first read, made before any edit, did not ask.
    ASSERT_EQ(prompts.unsaved_questions.size(), 1u);
    EXPECT_EQ(prompts.unsaved_questions[0].caption, QStringLiteral("Read Configuration"));
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(),
              c.edit_kept ? QStringLiteral("Edited") : QStringLiteral("Acme"));
    EXPECT_EQ(std::filesystem::exists(dir / "kept.bin"), c.saved);
    if (c.saved) {
        // Parses the saved file to show that it holds the edited name and not the chip's "Acme".
        const auto kept = zq::record::ConfigRecord::FromImage(ReadBytes(dir / "kept.bin"), nullptr);
        EXPECT_EQ(zq::record::GetStringDescriptorUtf8(*kept, zq::record::StringSlot::kManufacturer),
                  "Edited");
    }
}

TEST_P(ReadOverEditsTest, LoadingAsks) {
    const AskCase &c = GetParam();
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    Type("manufacturer", QStringLiteral("Edited"));
    WriteBytes(dir / "other.bin", ImageOf(SampleRecord(4064, 2)));
    // The file is chosen and checked first; the question names it, and a save comes after it.
    prompts.unsaved_answers.push_back(c.answer);
    prompts.file_answers.push_back(QString::fromStdString((dir / "other.bin").string()));
    // File answers are used in order, so kept.bin has to follow other.bin. Only Save opens a
    // second file dialog.
    if (c.saved)
        prompts.file_answers.push_back(QString::fromStdString((dir / "kept.bin").string()));
    ctl<QPushButton>("readFromFile")->click();
    ASSERT_EQ(prompts.unsaved_questions.size(), 1u);
    EXPECT_EQ(prompts.unsaved_questions[0].caption, QStringLiteral("Read From File"));
    EXPECT_TRUE(prompts.unsaved_questions[0].text.contains(
        QStringLiteral("other.bin holds a raw record: 4064 bytes")))
        << prompts.unsaved_questions[0].text.toStdString();
    EXPECT_EQ(ctl<QLineEdit>("manufacturer")->text(),
              c.edit_kept ? QStringLiteral("Edited") : QStringLiteral("Acme"));
    // One general page plus one per channel: 2 for the chip's one-channel record, 3 for the
    // two-channel file. The name cannot tell them apart, as "Acme" is expected from both.
    EXPECT_EQ(sheet->PageCount(), c.edit_kept ? 2 : 3);
    EXPECT_EQ(std::filesystem::exists(dir / "kept.bin"), c.saved);
}

TEST_P(ReadOverEditsTest, ClosingAsks) {
    const AskCase &c = GetParam();
    PlugWithRecord(SampleRecord(4064, 1));
    // Without this the window would be invisible from the start, and the Discard and Save cases
    // would pass without any close.
    ShowWindow();
    ClickRead();
    Type("manufacturer", QStringLiteral("Edited"));
    prompts.unsaved_answers.push_back(c.answer);
    prompts.file_answers.push_back(QString::fromStdString((dir / "kept.bin").string()));
    sheet->close();
    ASSERT_EQ(prompts.unsaved_questions.size(), 1u);
    EXPECT_EQ(sheet->isVisible(), c.edit_kept);
    EXPECT_EQ(std::filesystem::exists(dir / "kept.bin"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadOverEditsTest,
                         ::testing::Values(AskCase{"cancel", UnsavedChoice::kCancel, true, false},
                                           AskCase{"discard", UnsavedChoice::kDiscard, false, false},
                                           AskCase{"save", UnsavedChoice::kSave, false, true}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

TEST_F(UnsavedEditsTest, NothingEditedNothingAsked) {
    PlugWithRecord(SampleRecord(4064, 2));
    ShowWindow();
    ClickRead();
    // A mode switch without edits must not count as an edit itself, or the read and the close
    // after it would ask.
    SwitchMode(0);
    ClickRead();
    sheet->close();
    EXPECT_TRUE(prompts.unsaved_questions.empty());
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(UnsavedEditsTest, AdvancedModeKeepsTheEditsOfEveryPage) {
    PlugWithRecord(SampleRecord(4064, 2));
    ClickRead();
    Type(Child<QLineEdit>(Channel(0)->settings(), QStringLiteral("channelDescription")),
         QStringLiteral("First"));
    Type(Child<QLineEdit>(Channel(1)->settings(), QStringLiteral("channelDescription")),
         QStringLiteral("Second"));
    Type("vendorId", QStringLiteral("0x1D6B"));
    SwitchMode(0);
    // controls() is null outside advanced mode, so this proves that the switch took place before
    // the edits are compared.
    ASSERT_NE(Channel(0)->controls(), nullptr);
    EXPECT_EQ(ChannelName(0), QStringLiteral("First"));
    EXPECT_EQ(ChannelName(1), QStringLiteral("Second"));
    EXPECT_EQ(ctl<QLineEdit>("vendorId")->text(), QStringLiteral("0x1D6B"));
}

// Leaving advanced mode drops the edits of its pages: only after asking.
TEST_F(UnsavedEditsTest, LeavingAdvancedModeWithEditsAsks) {
    auto chip = PlugWithRecord(VideoRecord(4064));
    ClickRead();
    SwitchMode(0);
    Channel(0)->controls()->findChild<QCheckBox *>(QStringLiteral("zoomAbsoluteWrite"))->setChecked(true);
    prompts.confirm_answers.push_back(false);
    // SwitchMode toggles: this second call tries to leave advanced mode and the queued "no" stops
    // it, so the controls page and its ticked box must remain.
    SwitchMode(0);
    ASSERT_EQ(prompts.confirmations.size(), 1u);
    ASSERT_NE(Channel(0)->controls(), nullptr);
    EXPECT_TRUE(
        Channel(0)->controls()->findChild<QCheckBox *>(QStringLiteral("zoomAbsoluteWrite"))->isChecked());
    prompts.confirm_answers.push_back(true);
    // The edit is still there, so leaving asks again; this time the "yes" lets the page go.
    SwitchMode(0);
    EXPECT_EQ(Channel(0)->controls(), nullptr);
}

} // namespace
} // namespace orvane::test
