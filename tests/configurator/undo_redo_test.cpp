// SPDX-License-Identifier: MIT
// Undo and Redo of edits across pages: each step puts back the values on the pages and in the
// record a write would send, brings its page to the front and is named in the Edit menu; a change
// of the channel count goes back as one step; a read, a load or a write starts a new history.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "config_record/buffer_allocation.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;
using zq::record::Speed;

class UndoRedoTest : public GeneralConfigFixture {
protected:
    QAction *Action(const char *name) { return Child<QAction>(sheet, QString::fromLatin1(name)); }
    // The record a write would send now.
    ConfigRecord Shown() {
        ConfigRecord record = store().baseline();
        EXPECT_TRUE(window->StorePages(record).empty());
        return record;
    }
    QTableWidget *SuperSpeedFrames() {
        return Channel(0)->controls()->frames(static_cast<int>(Speed::kSuper))->table();
    }
    QString Serial() {
        return QString::fromStdString(
            zq::record::GetStringDescriptorUtf8(Shown(), zq::record::StringSlot::kSerialNumber));
    }
    void ChooseChannels(int channels) {
        auto *list = ctl<QComboBox>("channelConfig");
        list->setCurrentIndex(channels - 1);
        emit list->activated(channels - 1);
    }
};

// One step of the walk back and forth: the action, the text it shows before, and what the pages,
// the record and the page in front show after.
struct Step {
    const char *action; // "actionUndo" or "actionRedo"
    QString text;       // the action's text before it is taken
    int page;           // the page in front after it
    QString serial;
    QString vendor;
    QString fps; // row 1 of the SuperSpeed frame table
    std::uint32_t interval;
};

TEST_F(UndoRedoTest, UndoAndRedoWalkEditsAcrossPages) {
    PlugWithRecord(VideoRecord(4064));
    ClickRead();
    EXPECT_FALSE(Action("actionUndo")->isEnabled());
    // Typed key by key into one box: one step; typed back to what it was: no step at all.
    Type("serialNumber", QStringLiteral("SN0099"));
    Type("serialNumber", QStringLiteral("SN0042"));
    EXPECT_FALSE(Action("actionUndo")->isEnabled());
    Type("serialNumber", QStringLiteral("SN0043"));
    SwitchMode(0);
    SuperSpeedFrames()->item(0, 4)->setText(QStringLiteral("29.97"));
    sheet->SetActivePage(0);
    Type("vendorId", QStringLiteral("0x1D6B"));
    sheet->SetActivePage(1);

    const Step walk[] = {
        {"actionUndo", "&Undo Vendor ID", 0, "SN0043", "0x4030", "29.97", 333667},
        {"actionUndo", "&Undo FPS, row 1", 1, "SN0043", "0x4030", "60", 166666},
        {"actionUndo", "&Undo Serial Number", 0, "SN0042", "0x4030", "60", 166666},
        {"actionRedo", "Re&do Serial Number", 0, "SN0043", "0x4030", "60", 166666},
        {"actionRedo", "Re&do FPS, row 1", 1, "SN0043", "0x4030", "29.97", 333667},
        {"actionUndo", "&Undo FPS, row 1", 1, "SN0043", "0x4030", "60", 166666},
    };
    for (const Step &step : walk) {
        SCOPED_TRACE(step.text.toStdString());
        QAction *action = Action(step.action);
        ASSERT_TRUE(action->isEnabled());
        EXPECT_EQ(action->text(), step.text);
        action->trigger();
        EXPECT_EQ(sheet->ActiveIndex(), step.page);
        EXPECT_EQ(ctl<QLineEdit>("serialNumber")->text(), step.serial);
        EXPECT_EQ(ctl<QLineEdit>("vendorId")->text(), step.vendor);
        EXPECT_EQ(SuperSpeedFrames()->item(0, 4)->text(), step.fps);
        const ConfigRecord shown = Shown();
        EXPECT_EQ(Serial(), step.serial);
        EXPECT_EQ(QString::asprintf("0x%04X", zq::record::VendorId(shown)), step.vendor);
        EXPECT_EQ(zq::record::GetFrameRow(shown, 0, Speed::kSuper, 0).frame_interval, step.interval);
    }
    // A new edit after an undo drops what could be redone.
    Type("manufacturer", QStringLiteral("Other"));
    EXPECT_FALSE(Action("actionRedo")->isEnabled());
    EXPECT_EQ(Action("actionUndo")->text(), QStringLiteral("&Undo Manufacturer"));
}

// Channel Config, the product ID, the buffers and the channel pages change together: they go back
// and come again as one step.
TEST_F(UndoRedoTest, ChannelCountChangeUndoesAsOneStep) {
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    prompts.dialog_handler = [](QDialog &) { return static_cast<int>(QDialog::Accepted); };
    ChooseChannels(2);
    ASSERT_EQ(sheet->PageCount(), 3);
    ASSERT_EQ(ctl<QLineEdit>("productId")->text(), QStringLiteral("0x1232"));
    EXPECT_EQ(Action("actionUndo")->text(), QStringLiteral("&Undo Channel Config"));
    struct Expected {
        const char *action;
        int pages;
        QString product;
        int channels;
    };
    for (const Expected &e : {Expected{"actionUndo", 2, "0x1231", 1}, Expected{"actionRedo", 3, "0x1232", 2},
                              Expected{"actionUndo", 2, "0x1231", 1}}) {
        SCOPED_TRACE(e.action);
        Action(e.action)->trigger();
        EXPECT_EQ(sheet->PageCount(), e.pages);
        EXPECT_EQ(ctl<QComboBox>("channelConfig")->currentIndex(), e.channels - 1);
        EXPECT_EQ(ctl<QLineEdit>("productId")->text(), e.product);
        ConfigRecord shown = store().baseline();
        window->StorePages(shown);
        EXPECT_EQ(zq::record::ChannelCount(shown), e.channels);
        EXPECT_EQ(zq::record::ProductId(shown), e.product.toUInt(nullptr, 16));
    }
    EXPECT_FALSE(Action("actionUndo")->isEnabled());
    EXPECT_FALSE(controller->HasUnsavedEdits());
}

// Revert All Changes is a step too: Undo brings every edit it took back.
TEST_F(UndoRedoTest, RevertAllIsUndoneAsOneStep) {
    PlugWithRecord(VideoRecord(4064));
    ClickRead();
    Type("serialNumber", QStringLiteral("SN0043"));
    SwitchMode(0);
    SuperSpeedFrames()->item(0, 4)->setText(QStringLiteral("29.97"));
    Action("actionRevertAll")->trigger();
    ASSERT_EQ(ctl<QLineEdit>("serialNumber")->text(), QStringLiteral("SN0042"));
    ASSERT_FALSE(controller->HasUnsavedEdits());
    EXPECT_EQ(Action("actionUndo")->text(), QStringLiteral("&Undo Revert All Changes"));
    Action("actionUndo")->trigger();
    EXPECT_EQ(ctl<QLineEdit>("serialNumber")->text(), QStringLiteral("SN0043"));
    EXPECT_EQ(SuperSpeedFrames()->item(0, 4)->text(), QStringLiteral("29.97"));
    EXPECT_EQ(Serial(), QStringLiteral("SN0043"));
    EXPECT_EQ(Action("actionUndo")->text(), QStringLiteral("&Undo FPS, row 1"));
}

// A read, a file load or a write starts a new history: nothing to undo or redo after it.
TEST_F(UndoRedoTest, ReadLoadAndWriteStartANewHistory) {
    PlugWithRecord(SampleRecord(4064, 1));
    WriteBytes(dir / "record.bin", ImageOf(SampleRecord(4064, 1)));
    const std::pair<const char *, std::function<void()>> operations[] = {
        {"read",
         [&] {
             prompts.unsaved_answers.push_back(UnsavedChoice::kDiscard);
             ClickRead();
         }},
        {"load",
         [&] {
             prompts.unsaved_answers.push_back(UnsavedChoice::kDiscard);
             prompts.file_answers.push_back(QString::fromStdString((dir / "record.bin").string()));
             Action("actionOpen")->trigger();
         }},
        {"write", [&] { ClickWrite(); }},
    };
    ClickRead();
    for (const auto &[name, operation] : operations) {
        SCOPED_TRACE(name);
        Type("serialNumber", QStringLiteral("SN0050"));
        Type("manufacturer", QStringLiteral("Before"));
        Action("actionUndo")->trigger();
        ASSERT_TRUE(Action("actionUndo")->isEnabled());
        ASSERT_TRUE(Action("actionRedo")->isEnabled());
        operation();
        EXPECT_FALSE(Action("actionUndo")->isEnabled());
        EXPECT_FALSE(Action("actionRedo")->isEnabled());
        EXPECT_EQ(Action("actionUndo")->text(), QStringLiteral("&Undo"));
        EXPECT_FALSE(controller->Undo());
    }
}

// Ctrl+Z and Ctrl+Shift+Z take the record's steps even while a box has the focus (the box's own
// undo would only know its own text).
TEST_F(UndoRedoTest, KeysUndoTheRecordsStepsFromAnyBox) {
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QApplication::setActiveWindow(sheet);
    Type("serialNumber", QStringLiteral("SN0043"));
    Type("vendorId", QStringLiteral("0x1D6B"));
    QLineEdit *vendor = ctl<QLineEdit>("vendorId");
    ASSERT_TRUE(vendor->hasFocus());
    QTest::keyClick(vendor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(vendor->text(), QStringLiteral("0x4030"));
    EXPECT_EQ(ctl<QLineEdit>("serialNumber")->text(), QStringLiteral("SN0042"));
    EXPECT_EQ(QApplication::focusWidget(), ctl<QLineEdit>("serialNumber"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ctl<QLineEdit>("serialNumber")->text(), QStringLiteral("SN0043"));
    EXPECT_EQ(vendor->text(), QStringLiteral("0x4030"));
}

} // namespace
} // namespace orvane::test
