// SPDX-License-Identifier: MIT
// The window fits: at its default size, with four channel pages in advanced mode, every control
// of every page shows whole without scrolling, and so do the main window's tabs; at its minimum
// size no control, box value or column heading is squeezed below the size its text needs or
// pushed outside what can be scrolled to; the Buffer Settings dialog opens showing all of it; labels follow their values;
// the tab order follows the layout.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <functional>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/property_sheet.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

// Where a control is cut: squeezed below its text, a box too narrow for its value, a column
// heading cut, or a control outside an ancestor that cannot scroll.
// With `without_scrolling`, a control that only scrolling would bring into view counts as cut too.
std::vector<std::string> Clipped(QWidget *window, bool without_scrolling = false) {
    std::vector<std::string> problems;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        const bool texted = qobject_cast<QLabel *>(w) != nullptr ||
                            qobject_cast<QAbstractButton *>(w) != nullptr ||
                            qobject_cast<QComboBox *>(w) != nullptr;
        if (qobject_cast<QTabBar *>(w->parentWidget()) != nullptr)
            continue; // the tab bar's own scroll buttons
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        const QString text = qobject_cast<QLabel *>(w)            ? qobject_cast<QLabel *>(w)->text()
                             : qobject_cast<QAbstractButton *>(w) ? qobject_cast<QAbstractButton *>(w)->text()
                                                                  : QString();
        const std::string what = name.toStdString() + " \"" + text.toStdString() + "\"";
        if (texted &&
            (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height())) {
            problems.push_back(what + " squeezed to " + std::to_string(w->width()) + "x" +
                               std::to_string(w->height()) + " (needs " +
                               std::to_string(w->minimumSizeHint().width()) + "x" +
                               std::to_string(w->minimumSizeHint().height()) + ")");
        }
        // A box shows its whole value: a number cut at its first digit reads as another number.
        if (auto *box = qobject_cast<QLineEdit *>(w); box != nullptr && !box->text().isEmpty()) {
            // What the box needs besides its text, from its own size hint for 17 'x'.
            const QFontMetrics metrics(box->font());
            const int extra = box->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
            const int needed = metrics.horizontalAdvance(box->text()) + extra;
            if (box->width() < needed) {
                problems.push_back(what + " value \"" + box->text().toStdString() + "\" cut at " +
                                   std::to_string(box->width()) + " (needs " + std::to_string(needed) + ")");
            }
        }
        // A column heading shows whole.
        if (auto *header = qobject_cast<QHeaderView *>(w);
            header != nullptr && header->orientation() == Qt::Horizontal) {
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i) || header->sectionSize(i) >= header->sectionSizeHint(i))
                    continue;
                const QString heading = header->model()->headerData(i, Qt::Horizontal).toString();
                problems.push_back(what + " heading \"" + heading.toStdString() + "\" cut at " +
                                   std::to_string(header->sectionSize(i)) + " (needs " +
                                   std::to_string(header->sectionSizeHint(i)) + ")");
            }
        }
        // Inside every ancestor up to the window, or up to a scroll area's viewport.
        QRect rect(QPoint(0, 0), w->size());
        for (QWidget *child = w; child != window; child = child->parentWidget()) {
            QWidget *parent = child->parentWidget();
            rect.translate(child->pos());
            if (auto *area = qobject_cast<QScrollArea *>(parent->parentWidget());
                area != nullptr && area->viewport() == parent) {
                if (without_scrolling && !parent->rect().contains(rect)) {
                    problems.push_back(what + " needs scrolling in " +
                                       area->parentWidget()->objectName().toStdString());
                }
                break;
            }
            if (!parent->rect().contains(rect)) {
                problems.push_back(what + " outside " + parent->metaObject()->className() + " " +
                                   parent->objectName().toStdString());
                break;
            }
        }
    }
    return problems;
}

// Calls `check` with every leaf page of every sheet made current, all the way down.
void VisitEveryPage(QTabWidget *tabs, const std::function<void(const QString &, QWidget *)> &check,
                    const QString &path) {
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // A page shown again lays itself out through posted layout requests, which may post more.
        for (int round = 0; round < 4; ++round)
            QApplication::processEvents();
        const QString here = path + "/" + tabs->tabText(i);
        bool nested = false;
        for (QTabWidget *inner : tabs->widget(i)->findChildren<QTabWidget *>()) {
            if (inner->isVisible() && inner->parentWidget() != nullptr) {
                QWidget *p = inner->parentWidget();
                while (p != nullptr && qobject_cast<QTabWidget *>(p) == nullptr)
                    p = p->parentWidget();
                if (p == tabs) {
                    VisitEveryPage(inner, check, here);
                    nested = true;
                }
            }
        }
        if (!nested)
            check(here, tabs->widget(i));
    }
}

class WindowFitTest : public GeneralConfigFixture {
public:
    void ReadFourChannelsAdvanced() {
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
    void CheckEveryPage(bool without_scrolling) {
        auto *tabs = sheet->findChild<QTabWidget *>(QStringLiteral("sheetTabs"));
        ASSERT_NE(tabs, nullptr);
        VisitEveryPage(
            tabs,
            [&](const QString &page, QWidget *) {
                for (const std::string &problem : Clipped(sheet, without_scrolling))
                    ADD_FAILURE() << page.toStdString() << ": " << problem;
            },
            QString());
    }
};

TEST_F(WindowFitTest, DefaultSizeFitsAScreenAndShowsEveryTab) {
    ReadFourChannelsAdvanced();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_LE(sheet->width(), 1024);
    EXPECT_LE(sheet->height(), 768);
    auto *tabs = sheet->findChild<QTabWidget *>(QStringLiteral("sheetTabs"));
    EXPECT_LE(tabs->tabBar()->sizeHint().width(), tabs->tabBar()->width())
        << "the five main tabs need scrolling";
    CheckEveryPage(true);
}

TEST_F(WindowFitTest, MinimumSizeScrollsInsteadOfCutting) {
    ReadFourChannelsAdvanced();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_LE(sheet->minimumSizeHint().width(), 800);
    EXPECT_LE(sheet->minimumSizeHint().height(), 600);
    sheet->resize(sheet->minimumSizeHint());
    QApplication::processEvents();
    CheckEveryPage(false);
}

TEST_F(WindowFitTest, BufferSettingsDialogFits) {
    PlugWithRecord(SampleRecord(4064, 4));
    ClickRead();
    std::vector<std::string> problems;
    QSize size;
    prompts.dialog_handler = [&](QDialog &dialog) {
        dialog.show();
        QApplication::processEvents();
        size = dialog.size();
        problems = Clipped(&dialog, true);
        return static_cast<int>(QDialog::Rejected);
    };
    auto *channels = ctl<QComboBox>("channelConfig");
    channels->setCurrentIndex(1);
    emit channels->activated(1);
    ASSERT_FALSE(size.isEmpty());
    EXPECT_LE(size.width(), 800);
    EXPECT_EQ(problems, std::vector<std::string>{});
}

// A power label shows the current of the value in its box, and no stale current for a value the
// box cannot take.
TEST_F(WindowFitTest, PowerLabelsFollowTheirBoxes) {
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    auto *label = ctl<QLabel>("maxPowerSuperSpeedCurrent");
    Type("maxPowerSuperSpeed", QStringLiteral("60"));
    EXPECT_EQ(label->text(), QStringLiteral("480 mA"));
    Type("maxPowerSuperSpeed", QStringLiteral("300"));
    EXPECT_FALSE(label->text().endsWith(QStringLiteral("mA"))) << label->text().toStdString();
    Type("maxPowerSuperSpeed", QString());
    EXPECT_FALSE(label->text().endsWith(QStringLiteral("mA"))) << label->text().toStdString();
}

// The order of a page's focusable controls in its layouts: grids row by row, forms row by row,
// boxes in order, group boxes and scroll areas entered where they stand.
void WalkLayout(QLayout *layout, std::vector<QWidget *> &out);

bool Focusable(QWidget *w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0 &&
           qobject_cast<QScrollArea *>(w) == nullptr;
}

void WalkWidget(QWidget *w, std::vector<QWidget *> &out) {
    if (w == nullptr || !w->isVisible() || qobject_cast<QTabWidget *>(w) != nullptr)
        return; // nested sheets: pages of their own
    if (auto *area = qobject_cast<QScrollArea *>(w)) {
        WalkWidget(area->widget(), out);
        return;
    }
    if (std::find(out.begin(), out.end(), w) != out.end())
        return; // a spanning form row answers twice
    if (Focusable(w))
        out.push_back(w);
    if (w->layout() != nullptr)
        WalkLayout(w->layout(), out);
}

void WalkItem(QLayoutItem *item, std::vector<QWidget *> &out) {
    if (item == nullptr)
        return;
    if (item->widget() != nullptr) {
        WalkWidget(item->widget(), out);
    } else if (item->layout() != nullptr) {
        WalkLayout(item->layout(), out);
    }
}

void WalkLayout(QLayout *layout, std::vector<QWidget *> &out) {
    if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
        std::vector<std::pair<std::pair<int, int>, QLayoutItem *>> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            cells.push_back({{row, column}, grid->itemAt(i)});
        }
        std::stable_sort(cells.begin(), cells.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &cell : cells)
            WalkItem(cell.second, out);
    } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole}) {
                WalkItem(form->itemAt(row, role), out);
            }
        }
    } else {
        for (int i = 0; i < layout->count(); ++i)
            WalkItem(layout->itemAt(i), out);
    }
}

std::string Names(const std::vector<QWidget *> &widgets) {
    std::string names;
    for (QWidget *w : widgets) {
        names += (w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                            : w->objectName().toStdString()) +
                 " ";
    }
    return names;
}

// Tab moves through a page's controls in the order its layouts place them.
TEST_F(WindowFitTest, TabOrderFollowsTheLayout) {
    ReadFourChannelsAdvanced();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    auto *tabs = sheet->findChild<QTabWidget *>(QStringLiteral("sheetTabs"));
    VisitEveryPage(
        tabs,
        [&](const QString &page, QWidget *start) {
            std::vector<QWidget *> laid_out;
            WalkLayout(start->layout(), laid_out);
            std::vector<QWidget *> chain;
            QWidget *w = start;
            for (int steps = 0; steps < 5000; ++steps) {
                w = w->nextInFocusChain();
                if (w == start)
                    break;
                if (std::find(laid_out.begin(), laid_out.end(), w) != laid_out.end() &&
                    std::find(chain.begin(), chain.end(), w) == chain.end()) {
                    chain.push_back(w);
                }
            }
            EXPECT_GT(laid_out.size(), 0u) << page.toStdString();
            EXPECT_EQ(Names(chain), Names(laid_out)) << page.toStdString();
        },
        QString());
}

} // namespace
} // namespace orvane::test
