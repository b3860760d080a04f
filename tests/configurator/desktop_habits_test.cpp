// SPDX-License-Identifier: MIT
// Desktop habits: a menu bar with the platform's standard shortcuts and mnemonics, a tooltip with
// unit and range on every field, labels spelled right, widgets named after what they show, boxes
// that do not stretch across a wide window, and every field reachable at the minimum size.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "configurator/dialogs/field_navigation.h"
#include "configurator/pages/record_field.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

class DesktopHabitsTest : public GeneralConfigFixture {
protected:
    // Four channels in advanced mode: every page exists.
    void EveryPage() {
        PlugWithRecord(VideoRecord(4064));
        ClickRead();
        prompts.dialog_handler = [](QDialog &) { return static_cast<int>(QDialog::Accepted); };
        auto *channels = ctl<QComboBox>("channelConfig");
        channels->setCurrentIndex(3);
        emit channels->activated(3);
        ASSERT_EQ(sheet->PageCount(), 5);
        for (int c = 0; c < 4; ++c)
            SwitchMode(c);
    }
    // Calls `check` with every leaf page made current, all the way down.
    void Visit(QTabWidget *tabs, const std::function<void(QWidget *)> &check) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            for (int round = 0; round < 4; ++round)
                QApplication::processEvents();
            QWidget *page = tabs->widget(i);
            QTabWidget *inner = nullptr;
            for (QTabWidget *candidate : page->findChildren<QTabWidget *>()) {
                QWidget *p = candidate->parentWidget();
                while (p != nullptr && qobject_cast<QTabWidget *>(p) == nullptr)
                    p = p->parentWidget();
                if (p == tabs && candidate->isVisible())
                    inner = candidate;
            }
            if (inner != nullptr)
                Visit(inner, check);
            else
                check(page);
        }
    }
};

TEST_F(DesktopHabitsTest, MenusOfferTheStandardShortcutsAndMnemonics) {
    QStringList titles;
    for (QAction *menu : window->menu_bar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Device", "&Help"}));
    const std::pair<const char *, QKeySequence::StandardKey> standard[] = {
        {"actionOpen", QKeySequence::Open},
        {"actionSave", QKeySequence::Save},
        {"actionQuit", QKeySequence::Quit},
        {"actionRead", QKeySequence::Refresh},
        {"actionHelp", QKeySequence::HelpContents}};
    for (const auto &[name, key] : standard) {
        QAction *action = Child<QAction>(sheet, QString::fromLatin1(name));
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->shortcuts().isEmpty()) << name;
        for (const QKeySequence &binding : QKeySequence::keyBindings(key))
            EXPECT_TRUE(action->shortcuts().contains(binding)) << name;
        EXPECT_TRUE(action->text().contains(QLatin1Char('&'))) << name;
    }
    for (const char *button : {"readConfiguration", "writeConfiguration", "saveToFile", "readFromFile"})
        EXPECT_TRUE(ctl<QAbstractButton>(button)->text().contains(QLatin1Char('&'))) << button;
    // F1 brings help: the installed user guide, or where it belongs when it is not installed.
    Child<QAction>(sheet, QStringLiteral("actionHelp"))->trigger();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.contains(QStringLiteral("orvane/orvane.md")));
}

// Every record field tells its unit and range; no widget is named by a number; no label is misspelt.
TEST_F(DesktopHabitsTest, FieldsExplainThemselvesAndLabelsAreSpelledRight) {
    EveryPage();
    const QRegularExpression numbered(QStringLiteral("^ctl\\d+$"));
    const QStringList misspelt{"Prcoessing", "Absoulte",       "Frequencey", "Temperatur ",
                               "FrameInfo",  "should be have", "Adavanced"};
    int fields = 0;
    Visit(window->tabs(), [&](QWidget *page) {
        for (QWidget *w : page->findChildren<QWidget *>()) {
            EXPECT_FALSE(numbered.match(w->objectName()).hasMatch()) << w->objectName().toStdString();
            QString text;
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                text = button->text();
            else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    text += tabs->tabText(i) + QLatin1Char(' ');
            }
            for (const QString &wrong : misspelt)
                EXPECT_FALSE(text.contains(wrong)) << text.toStdString();
            if (!IsRecordField(w))
                continue;
            ++fields;
            const QString tip = w->toolTip();
            EXPECT_FALSE(tip.isEmpty()) << w->objectName().toStdString();
            if (qobject_cast<QLineEdit *>(w) != nullptr) {
                EXPECT_TRUE(tip.contains(QRegularExpression(QStringLiteral("\\d+ to -?\\d+|at most \\d+"))))
                    << w->objectName().toStdString() << ": " << tip.toStdString();
            }
        }
    });
    EXPECT_GT(fields, 500);
}

// A wide window does not stretch boxes and lists across it.
TEST_F(DesktopHabitsTest, BoxesKeepSensibleWidthsInAWideWindow) {
    EveryPage();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->resize(2400, 1500);
    Visit(window->tabs(), [&](QWidget *page) {
        for (QLineEdit *box : page->findChildren<QLineEdit *>()) {
            if (box->isVisible()) {
                EXPECT_LE(box->width(), 420) << box->objectName().toStdString();
            }
        }
        for (QComboBox *list : page->findChildren<QComboBox *>()) {
            if (list->isVisible()) {
                EXPECT_LE(list->width(), 420) << list->objectName().toStdString();
            }
        }
    });
}

// At the minimum size every field can be brought fully into view by scrolling.
TEST_F(DesktopHabitsTest, EveryFieldIsReachableAtTheMinimumSize) {
    EveryPage();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->resize(sheet->minimumSizeHint());
    QApplication::processEvents();
    int checked = 0;
    Visit(window->tabs(), [&](QWidget *page) {
        for (QWidget *field : page->findChildren<QWidget *>()) {
            if (!IsRecordField(field) || !field->isVisibleTo(sheet))
                continue;
            // Going to the field (as the problem list does) scrolls every area on the way.
            GoToField(field);
            QApplication::processEvents();
            // What of it is inside every widget that holds it, and the window.
            QRect shown(field->mapTo(sheet, QPoint(0, 0)), field->size());
            for (QWidget *w = field->parentWidget(); w != nullptr && w != sheet; w = w->parentWidget())
                shown &= QRect(w->mapTo(sheet, QPoint(0, 0)), w->size());
            shown &= sheet->rect();
            // A table needs room for a few rows; any other field shows whole.
            const int needed = std::min(field->height(), 90);
            EXPECT_GE(shown.height(), needed)
                << field->objectName().toStdString() << " on " << page->windowTitle().toStdString();
            EXPECT_GE(shown.width(), std::min(field->width(), 120)) << field->objectName().toStdString();
            ++checked;
        }
    });
    EXPECT_GT(checked, 500);
}

} // namespace
} // namespace orvane::test
