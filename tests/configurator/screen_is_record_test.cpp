// SPDX-License-Identifier: MIT
// What is on screen is what is written: a cancelled channel choice leaves screen and record as
// they were, Revert Cell puts back the cell clicked, the command line's files never switch off
// Open or Save, a serial number of any chip seen since start is called out, a layout change is
// reviewed in a few lines, every write is read back and compared, and every input carries its
// label as its accessible name.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTest>
#include <QTreeWidget>
#include <map>

#include "config_record/buffer_allocation.h"
#include "config_record/layout.h"
#include "configurator/dialogs/help_window.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/property_page.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/pages/record_field.h"
#include "configurator/window/field_marks.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;
using zq::record::Speed;

ConfigRecord RecordWithSerial(ConfigRecord record, const std::string &serial) {
    std::string error;
    zq::record::PutStringDescriptorUtf8(record, zq::record::StringSlot::kSerialNumber, serial, &error);
    return record;
}

class ScreenIsRecordTest : public GeneralConfigFixture {
protected:
    // The cases share the program's bus: each leaves it empty.
    void TearDown() override {
        GeneralConfigFixture::TearDown();
        bus->unplug_all();
    }
    QString Banner() { return Child<QLabel>(sheet, QStringLiteral("sourceBanner"))->text(); }
    // Chooses a channel count in Channel Config as the user does.
    void ChooseChannels(int channels) {
        auto *list = ctl<QComboBox>("channelConfig");
        list->setCurrentIndex(channels - 1);
        emit list->activated(channels - 1);
    }
};

// Cancelling Buffer Settings after a new channel count leaves Channel Config, the channel pages,
// the product ID and the allocation as they were: they move together or not at all.
TEST_F(ScreenIsRecordTest, CancelledBufferSettingsLeavesTheChannelCountAsItWas) {
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    ASSERT_EQ(ctl<QComboBox>("fifoMode")->currentIndex(), static_cast<int>(zq::record::FifoMode::k600Mode));
    const QString product = ctl<QLineEdit>("productId")->text();
    ASSERT_EQ(sheet->PageCount(), 2);
    ChooseChannels(2); // Buffer Settings is rejected: the test's prompts cancel every other dialog
    ASSERT_TRUE(std::find(prompts.dialogs.begin(), prompts.dialogs.end(),
                          QStringLiteral("Buffer Settings")) != prompts.dialogs.end());
    EXPECT_EQ(ctl<QComboBox>("channelConfig")->currentIndex(), 0);
    EXPECT_EQ(sheet->PageCount(), 2);
    EXPECT_EQ(ctl<QLineEdit>("productId")->text(), product);
    EXPECT_FALSE(window->marks().IsMarked(ctl<QLineEdit>("productId")));
    EXPECT_FALSE(controller->HasUnsavedEdits());
    EXPECT_FALSE(sheet->isWindowModified());

    // Accepted, all of it moves: two pages, the product ID, and the review names the count.
    prompts.dialog_handler = [](QDialog &) { return static_cast<int>(QDialog::Accepted); };
    ChooseChannels(2);
    EXPECT_EQ(sheet->PageCount(), 3);
    EXPECT_NE(ctl<QLineEdit>("productId")->text(), product);
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    EXPECT_TRUE(prompts.reviews[0].callouts.contains(QStringLiteral("Channels: 1 become 2.")))
        << prompts.reviews[0].callouts.join(QLatin1Char('\n')).toStdString();
}

// The whole-record check compares the channel count of the allocation with Channel Config.
TEST_F(ScreenIsRecordTest, CheckFindsAnAllocationForAnotherChannelCount) {
    PlugWithRecord(SampleRecord(4064, 2));
    ClickRead();
    ASSERT_EQ(sheet->PageCount(), 3);
    // The second channel's FIFO buffer set to nothing: the allocation holds one channel.
    auto *fifo = Channel(1)->settings()->findChild<QComboBox *>(QStringLiteral("fifoBuffer"));
    ASSERT_NE(fifo, nullptr);
    auto *first = Channel(0)->settings()->findChild<QComboBox *>(QStringLiteral("fifoBuffer"));
    const int none = fifo->findText(QStringLiteral("DISABLE"));
    ASSERT_GE(none, 0);
    first->setCurrentIndex(first->count() - 1);
    fifo->setCurrentIndex(none);
    Child<QAction>(sheet, QStringLiteral("actionCheck"))->trigger();
    const QString all = [&] {
        QStringList texts;
        for (const ShownMessage &m : prompts.messages)
            texts << m.text;
        for (const QStringList &list : prompts.problem_lists)
            texts << list;
        return texts.join(QLatin1Char('\n'));
    }();
    EXPECT_TRUE(all.contains(QStringLiteral("Channel Config"))) << all.toStdString();
}

// A record that gives no channel a FIFO buffer configures no channel: the file is refused with
// that reason, and what is shown stays.
TEST_F(ScreenIsRecordTest, ZeroChannelFileIsRefusedWithItsReason) {
    ConfigRecord none = SampleRecord(4064, 1);
    zq::record::ClearUnusedChannels(none, 0);
    WriteBytes(dir / "none.bin", ImageOf(none));
    prompts.file_answers.push_back(QString::fromStdString((dir / "none.bin").string()));
    ctl<QPushButton>("readFromFile")->click();
    EXPECT_FALSE(store().has_record());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.contains(QStringLiteral("configures no channel")))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(sheet->PageCount(), 1);
}

// Revert Cell in a frame table's context menu puts back the cell that was right-clicked.
TEST_F(ScreenIsRecordTest, RevertCellActsOnTheCellClicked) {
    PlugWithRecord(VideoRecord(4064));
    ClickRead();
    SwitchMode(0);
    sheet->resize(1200, 900);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTableWidget *table = Channel(0)->controls()->frames(static_cast<int>(Speed::kSuper))->table();
    table->item(2, 1)->setText(QStringLiteral("1920"));
    table->item(3, 1)->setText(QStringLiteral("1280"));
    ASSERT_EQ(window->marks().MarkedCells(table), (QStringList{"2,1", "3,1"}));
    // The context menu asks with a point in the viewport, as a right click does.
    const QPoint at = table->visualItemRect(table->item(3, 1)).center();
    emit table->customContextMenuRequested(at);
    QMenu *menu = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *m = qobject_cast<QMenu *>(top); m != nullptr && m->isVisible())
            menu = m;
    }
    ASSERT_NE(menu, nullptr);
    auto *revert = menu->findChild<QAction *>(QStringLiteral("revertField"));
    ASSERT_NE(revert, nullptr);
    ASSERT_TRUE(revert->isEnabled());
    revert->trigger();
    menu->close();
    EXPECT_EQ(table->item(3, 1)->text(), QStringLiteral("643"));
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("1920"));
    EXPECT_EQ(window->marks().MarkedCells(table), (QStringList{"2,1"}));
}

// The command line's input and output files: each is used by the operation it names; the other
// operation still asks for a file. Nothing is ever silently skipped.
struct CommandLineCase {
    const char *name;
    bool input;
    bool output;
    const char *operation; // "save", "open", "quit-save"
    int file_dialogs;      // how many file dialogs the operation asks
};

void PrintTo(const CommandLineCase &c, std::ostream *out) {
    *out << c.name;
}

class CommandLineFilesTest : public ScreenIsRecordTest,
                             public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineFilesTest, NamedFilesNeverSwitchOffOpenOrSave) {
    const CommandLineCase &c = GetParam();
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    const QString named_in = QString::fromStdString((dir / "named-in.bin").string());
    const QString named_out = QString::fromStdString((dir / "named-out.bin").string());
    const QString picked = QString::fromStdString((dir / "picked.bin").string());
    WriteBytes(dir / "named-in.bin", ImageOf(SampleRecord(4064, 2)));
    WriteBytes(dir / "picked.bin", ImageOf(SampleRecord(4064, 4)));
    controller->SetCommandLineFiles(c.input ? std::optional<QString>(named_in) : std::nullopt,
                                    c.output ? std::optional<QString>(named_out) : std::nullopt);
    prompts.file_answers.push_back(picked);
    prompts.confirm_answers.push_back(true);
    const std::string operation = c.operation;
    bool done = false;
    if (operation == "save") {
        Child<QAction>(sheet, QStringLiteral("actionSave"))->trigger();
        done =
            std::filesystem::exists(c.output ? dir / "named-out.bin" : dir / "picked.bin") &&
            ReadBytes(c.output ? dir / "named-out.bin" : dir / "picked.bin") == ImageOf(store().baseline());
    } else if (operation == "open") {
        Child<QAction>(sheet, QStringLiteral("actionOpen"))->trigger();
        done = store().source() == RecordSource::kFile;
    } else {
        Type("manufacturer", QStringLiteral("Edited"));
        prompts.unsaved_answers.push_back(UnsavedChoice::kSave);
        done = controller->MayReplaceEdits(sheet, QStringLiteral("Orvane")) &&
               std::filesystem::exists(c.output ? dir / "named-out.bin" : dir / "picked.bin");
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(prompts.file_dialogs, c.file_dialogs);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineFilesTest,
                         ::testing::Values(CommandLineCase{"input_only_save_asks", true, false, "save", 1},
                                           CommandLineCase{"input_only_quit_save_asks", true, false,
                                                           "quit-save", 1},
                                           CommandLineCase{"output_only_open_asks", false, true, "open", 1},
                                           CommandLineCase{"output_save_uses_it", false, true, "save", 0},
                                           CommandLineCase{"input_open_uses_it", true, false, "open", 0}),
                         [](const auto &test_case) { return std::string(test_case.param.name); });

// Writing one chip's record to another while the first is off the bus still warns that two chips
// would share its serial number.
TEST_F(ScreenIsRecordTest, SharedSerialWarningCoversChipsOffTheBus) {
    auto first = PlugAt(1, RecordWithSerial(SampleRecord(4064, 1), "ZQ0001"));
    auto second = PlugAt(2, RecordWithSerial(SampleRecord(4064, 1), "ZQ0002"));
    controller->watcher().Refresh();
    PickChip(QStringLiteral("ZQ0001"));
    ClickRead();
    ASSERT_EQ(store().source(), RecordSource::kChip);
    bus->unplug(first);
    controller->watcher().Refresh();
    PickChip(QStringLiteral("ZQ0002"));
    prompts.confirm_answers.push_back(true); // write to the selected chip instead
    prompts.review_answers.push_back(false);
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    const QString callouts = prompts.reviews[0].callouts.join(QLatin1Char('\n'));
    EXPECT_TRUE(callouts.contains(QStringLiteral("already has the serial number \"ZQ0001\"")))
        << callouts.toStdString();
}

// A layout change (legacy chip, current file) is reviewed in a few lines: the layout once, what
// each frame table gains, never the record's JSON text.
TEST_F(ScreenIsRecordTest, LayoutChangeIsReviewedInAFewLines) {
    PlugWithRecord(LayoutTwin(2768));
    ClickRead();
    ASSERT_FALSE(controller->IsCurrentLayout());
    WriteBytes(dir / "current.bin", ImageOf(LayoutTwin(4064)));
    prompts.file_answers.push_back(QString::fromStdString((dir / "current.bin").string()));
    prompts.confirm_answers.push_back(true);
    ctl<QPushButton>("readFromFile")->click();
    ASSERT_TRUE(controller->IsCurrentLayout());
    prompts.review_answers.push_back(false);
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    const QStringList &changes = prompts.reviews[0].changes;
    const QString text = changes.join(QLatin1Char('\n'));
    EXPECT_LE(changes.size(), 12) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('{'))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("| Record layout |")), 1) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("not shown on a page"))) << text.toStdString();
}

// Every write is read back: the status says it was verified, the banner names the chip as
// written to, and "not written to the chip" goes once the pages equal the chip again.
TEST_F(ScreenIsRecordTest, WriteIsReadBackAndTheBannerSaysWhatHappened) {
    auto first = PlugAt(1, RecordWithSerial(SampleRecord(4064, 1), "ZQ0001"));
    auto second = PlugAt(2, RecordWithSerial(SampleRecord(4064, 1), "ZQ0002"));
    controller->watcher().Refresh();
    PickChip(QStringLiteral("ZQ0001"));
    ClickRead();
    Type("manufacturer", QStringLiteral("Saved"));
    prompts.file_answers.push_back(QString::fromStdString((dir / "kept.bin").string()));
    ctl<QPushButton>("saveToFile")->click();
    ASSERT_TRUE(Banner().contains(QStringLiteral("not written to the chip"))) << Banner().toStdString();
    Child<QAction>(sheet, QStringLiteral("actionRevertAll"))->trigger();
    EXPECT_FALSE(Banner().contains(QStringLiteral("not written to the chip"))) << Banner().toStdString();

    Type("manufacturer", QStringLiteral("Edited"));
    PickChip(QStringLiteral("ZQ0002"));
    prompts.choose_answers.push_back(1); // the selected chip
    ClickWrite();
    ASSERT_EQ(prompts.reviews.size(), 1u);
    EXPECT_TRUE(StatusText().contains(QStringLiteral("written and verified"))) << StatusText().toStdString();
    EXPECT_TRUE(Banner().startsWith(QStringLiteral("Written to ZQ0002 at 1-2"))) << Banner().toStdString();
    EXPECT_FALSE(Banner().contains(QStringLiteral("Read from"))) << Banner().toStdString();
}

// A chip that holds something else after the write than it was given: the message counts the
// fields in words and names each with what was written and what the chip holds.
TEST_F(ScreenIsRecordTest, AReadBackThatDiffersNamesWhatWasWrittenAndWhatTheChipHolds) {
    auto chip = PlugAt(1, RecordWithSerial(SampleRecord(4064, 1), "ZQ0001"));
    controller->watcher().Refresh();
    ClickRead();
    // After the write, the next whole-record read finds bMaxPower at SuperSpeed (byte 3) one off.
    auto written = std::make_shared<bool>(false);
    vchip::virtual_chip *raw = chip.get();
    chip->add_control_fault({[raw, written](const vchip::setup_packet &s) {
                                 if (s.request == 1 && s.request_type == 0x40) {
                                     *written = true;
                                 } else if (s.request == 1 && s.request_type == 0xC0 && s.length > 4 &&
                                            *written) {
                                     *written = false;
                                     auto record = raw->record();
                                     record[3] ^= 1;
                                     raw->set_record(record);
                                 }
                                 return false;
                             },
                             vchip::fault::io_error, 0, -1});
    const QString sent = ctl<QLineEdit>("maxPowerSuperSpeed")->text();
    const QString held = QString::number(sent.toInt() ^ 1);
    Type("manufacturer", QStringLiteral("Edited"));
    prompts.review_answers.push_back(true);
    ClickWrite();
    ASSERT_FALSE(prompts.messages.empty());
    const ShownMessage &shown = prompts.messages.back();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("were written in 1 field."))) << shown.text.toStdString();
    EXPECT_EQ(shown.detail,
              QStringLiteral("Max Power, SuperSpeed (units of 8 mA): %1 (holds %2)").arg(sent, held));
    EXPECT_TRUE(StatusText().contains(QStringLiteral("but 1 field read back differs")))
        << StatusText().toStdString();
}

// Every input carries its label as its accessible name, distinct on its page; a list, whose
// accessible name is the entry it shows, is labelled by its label (the label's buddy).
TEST_F(ScreenIsRecordTest, EveryInputIsNamedByItsLabel) {
    PlugWithRecord(VideoRecord(4064));
    ClickRead();
    SwitchMode(0);
    auto name_of = [](QWidget *w) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (a == nullptr)
            return QString();
        if (qobject_cast<QComboBox *>(w) != nullptr) {
            const auto labels = a->relations(QAccessible::Label);
            return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
        }
        return a->text(QAccessible::Name);
    };
    const std::map<const char *, QString> expected = {{"manufacturer", QStringLiteral("Manufacturer")},
                                                      {"description", QStringLiteral("Description")},
                                                      {"serialNumber", QStringLiteral("Serial Number")},
                                                      {"chipList", QStringLiteral("Chips on the Bus")},
                                                      {"fifoClock", QStringLiteral("FIFO Clock")},
                                                      {"channelConfig", QStringLiteral("Channel Config")}};
    for (const auto &[object, name] : expected)
        EXPECT_EQ(name_of(ctl<QWidget>(object)), name) << object;
    EXPECT_NE(name_of(ctl<QWidget>("maxPowerSuperSpeed")), name_of(ctl<QWidget>("maxPowerHighSpeed")));
    std::map<std::pair<const QWidget *, QString>, QString> seen; // (innermost page, name) -> object
    for (QWidget *w : sheet->findChildren<QWidget *>()) {
        const bool input =
            qobject_cast<QLineEdit *>(w) != nullptr || qobject_cast<QComboBox *>(w) != nullptr ||
            qobject_cast<QAbstractButton *>(w) != nullptr || qobject_cast<QAbstractItemView *>(w) != nullptr;
        // Parts of other controls (a list's popup, a box's buttons) are not inputs of their own.
        if (!input || w->window() != sheet->window() || !IsRecordField(w))
            continue;
        const QString name = name_of(w);
        EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
        const QWidget *page = w->parentWidget();
        while (page != nullptr && qobject_cast<const PropertyPage *>(page) == nullptr)
            page = page->parentWidget();
        const auto [it, fresh] = seen.emplace(std::make_pair(page, name), w->objectName());
        EXPECT_TRUE(fresh) << "\"" << name.toStdString() << "\" names both " << it->second.toStdString()
                           << " and " << w->objectName().toStdString();
    }
    // The label in front of a text box is its buddy (its letter or a click focuses the box).
    for (QLabel *label : general->findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("Manufacturer")) {
            EXPECT_EQ(label->buddy(), ctl<QWidget>("manufacturer"));
        }
    }
}

// Alt with a menu's letter opens that menu on every page: no button or label takes it.
TEST_F(ScreenIsRecordTest, MenuLettersAreFreeOnEveryPage) {
    PlugWithRecord(VideoRecord(4064));
    ClickRead();
    SwitchMode(0);
    QString menus;
    for (QAction *menu : window->menu_bar()->actions()) {
        const qsizetype amp = menu->text().indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << menu->text().toStdString();
        menus += menu->text().at(amp + 1).toLower();
    }
    ASSERT_EQ(menus, QStringLiteral("fedh"));
    for (int p = 0; p < sheet->PageCount(); ++p) {
        QStringList texts;
        for (QAbstractButton *button : sheet->Page(p)->findChildren<QAbstractButton *>())
            texts << button->text();
        for (QLabel *label : sheet->Page(p)->findChildren<QLabel *>())
            texts << label->text();
        for (const QString &text : texts) {
            const qsizetype amp =
                QString(text).replace(QStringLiteral("&&"), QString()).indexOf(QLatin1Char('&'));
            if (amp >= 0 && amp + 1 < text.size()) {
                EXPECT_FALSE(menus.contains(
                    QString(text).replace(QStringLiteral("&&"), QString()).at(amp + 1).toLower()))
                    << "page " << p << ": \"" << text.toStdString() << "\" takes a menu's letter";
            }
        }
    }
}

// In a wide window the mode button keeps its own width.
TEST_F(ScreenIsRecordTest, ModeButtonKeepsItsWidthInAWideWindow) {
    PlugWithRecord(VideoRecord(4064));
    ClickRead();
    sheet->SetActivePage(1);
    sheet->resize(2400, 1300);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto *button = Channel(0)->settings()->findChild<QPushButton *>(QStringLiteral("modeSwitch"));
    ASSERT_NE(button, nullptr);
    QTRY_VERIFY(button->isVisible());
    EXPECT_LE(button->width(), button->sizeHint().width() + 20) << button->width();
}

// F1 opens the installed user guide; without it, a message says where it belongs and what to do.
TEST_F(ScreenIsRecordTest, HelpOpensTheInstalledGuideOrSaysWhereItBelongs) {
    Child<QAction>(sheet, QStringLiteral("actionHelp"))->trigger();
    if (const std::optional<QString> guide = InstalledGuide()) {
        auto *help = sheet->findChild<HelpWindow *>(QStringLiteral("helpWindow"));
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("the ZQ312 configurator")));
    } else {
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Orvane Help"));
        EXPECT_TRUE(prompts.messages[0].text.contains(InstalledGuidePlace()))
            << prompts.messages[0].text.toStdString();
        EXPECT_TRUE(prompts.messages[0].text.contains(QStringLiteral("Install the orvane package again")));
    }
    // The guide renders with its pictures.
    HelpWindow shown(QStringLiteral(ORVANE_SOURCE_DIR "/docs/orvane.md"));
    EXPECT_TRUE(shown.browser()->toPlainText().contains(QStringLiteral("orvane: the ZQ312 configurator")));
    const QVariant picture = shown.browser()->document()->resource(
        QTextDocument::ImageResource, QUrl(QStringLiteral("screenshots/general-config.png")));
    EXPECT_TRUE(picture.isValid());
}

} // namespace
} // namespace orvane::test
