// SPDX-License-Identifier: MIT
#include "configurator/dialogs/field_navigation.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>

namespace orvane {

namespace {

// The tab widget that shows `page` as one of its tabs, if any.
QTabWidget *TabsShowing(const QWidget *page) {
    const QWidget *stack = page->parentWidget();
    if (qobject_cast<const QStackedWidget *>(stack) == nullptr)
        return nullptr;
    return qobject_cast<QTabWidget *>(stack->parentWidget());
}

// Moves a scroll bar as little as needed to show [start, start + size) in `room` pixels; what
// does not fit shows from its start.
void Fit(QScrollBar *bar, int start, int size, int room) {
    if (start + size > bar->value() + room)
        bar->setValue(start + size - room);
    if (start < bar->value())
        bar->setValue(start);
}

} // namespace

void ScrollIntoView(QScrollArea *area, QWidget *field) {
    if (area->widget() == nullptr || !area->widget()->isAncestorOf(field))
        return;
    const QPoint at = field->mapTo(area->widget(), QPoint(0, 0));
    Fit(area->verticalScrollBar(), at.y(), field->height(), area->viewport()->height());
    Fit(area->horizontalScrollBar(), at.x(), field->width(), area->viewport()->width());
}

QString PagePathOf(const QWidget *widget) {
    QStringList path;
    for (const QWidget *w = widget; w != nullptr; w = w->parentWidget()) {
        if (QTabWidget *tabs = TabsShowing(w))
            path.prepend(tabs->tabText(tabs->indexOf(const_cast<QWidget *>(w))).remove(QLatin1Char('&')));
    }
    return path.join(QStringLiteral(" \u203A "));
}

void GoToField(QWidget *field, int row, int column) {
    if (field == nullptr)
        return;
    for (QWidget *w = field; w != nullptr; w = w->parentWidget()) {
        if (QTabWidget *tabs = TabsShowing(w))
            tabs->setCurrentWidget(w);
    }
    for (QWidget *w = field->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w))
            ScrollIntoView(area, field);
    }
    if (auto *table = qobject_cast<QTableWidget *>(field); table != nullptr && row >= 0)
        table->setCurrentCell(row, column);
    field->setFocus(Qt::OtherFocusReason);
}

} // namespace orvane
