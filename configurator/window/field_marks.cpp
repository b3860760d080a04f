// SPDX-License-Identifier: MIT
#include "configurator/window/field_marks.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>

#include "configurator/pages/record_field.h"

namespace orvane {

namespace {

// Keeps for each watched control the value it showed at its last baseline and compares the control
// with it as it changes. Watch takes the first baseline and connects the change signals; after
// that a change runs Update, or UpdateTable for a table, which sets the colour and tooltip, and
// then edited() goes out. Reverting only puts the old value into the control, so its mark clears
// along the same path. Everything rests on fields_, keyed by widget, whose entries go when the
// widget is destroyed. A table's cells are one flat list, row by row, without column 0.
constexpr int kFirstCellColumn = 1; // column 0 numbers the rows
const QColor kMarkColor(255, 230, 153);

// The window's style sheet selects on this property, but Qt does not match a widget against its
// style sheet again when a property changes, so the widget is unpolished and polished to pick the
// colour up. A property that was never set reads as false, so unmarked fields return early.
void SetMarked(QWidget *widget, bool marked) {
    if (widget->property("differs").toBool() == marked)
        return;
    widget->setProperty("differs", marked);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

FieldMarks::FieldMarks(QObject *parent) : QObject(parent) {}

// The value has the type that Revert hands back to the control. A widget of another kind gives an
// invalid QVariant, which equals another invalid one, so such a field never gets marked.
QVariant FieldMarks::ValueOf(QWidget *widget) {
    if (auto *box = qobject_cast<QLineEdit *>(widget))
        return box->text();
    if (auto *list = qobject_cast<QComboBox *>(widget))
        return list->currentIndex();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->isChecked();
    return {};
}

// A cell without an item still adds an empty string, so the position in the list tells the cell:
// with 4 columns, row 2, column 3 is entry 2 * 3 + 3 - 1 = 8. A missing item and an item with
// empty text compare as equal.
QStringList FieldMarks::CellsOf(const QTableWidget *table) {
    QStringList cells;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = kFirstCellColumn; c < table->columnCount(); ++c) {
            const QTableWidgetItem *item = table->item(r, c);
            cells << (item != nullptr ? item->text() : QString());
        }
    }
    return cells;
}

void FieldMarks::Watch(QWidget *root) {
    QList<QWidget *> candidates = root->findChildren<QWidget *>();
    candidates.prepend(root);
    for (QWidget *widget : candidates) {
        // Skipping fields already watched keeps their baseline and avoids connecting them twice,
        // so the same root can be passed again after it gained controls.
        if (!IsRecordField(widget) || fields_.count(widget) != 0)
            continue;
        Field field;
        field.widget = widget;
        field.tip = widget->toolTip();
        if (auto *table = qobject_cast<QTableWidget *>(widget)) {
            field.cells = CellsOf(table);
            connect(table, &QTableWidget::itemChanged, this, [this, table] {
                UpdateTable(table);
                emit edited();
            });
        } else {
            field.source = ValueOf(widget);
            if (auto *box = qobject_cast<QLineEdit *>(widget)) {
                connect(box, &QLineEdit::textChanged, this, [this, box] {
                    Update(box);
                    emit edited();
                });
            } else if (auto *list = qobject_cast<QComboBox *>(widget)) {
                connect(list, &QComboBox::currentIndexChanged, this, [this, list] {
                    Update(list);
                    emit edited();
                });
            } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                connect(button, &QAbstractButton::toggled, this, [this, button] {
                    Update(button);
                    emit edited();
                });
            }
        }
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget](const QPoint &at) { ShowMenu(widget, at); });
        connect(widget, &QObject::destroyed, this, [this, widget] { fields_.erase(widget); });
        fields_.emplace(widget, field);
    }
}

// Sends no edited(): Update and UpdateTable change only the marks and tooltips, not the values, so
// moving the baseline does not count as an edit.
void FieldMarks::CaptureBaseline() {
    for (auto &[widget, field] : fields_) {
        if (field.widget == nullptr)
            continue;
        field.reason.clear();
        if (auto *table = qobject_cast<QTableWidget *>(widget)) {
            field.cells = CellsOf(table);
            UpdateTable(table);
        } else {
            field.source = ValueOf(widget);
            Update(widget);
        }
    }
}

void FieldMarks::SetProgramReason(QWidget *widget, const QString &reason) {
    const auto it = fields_.find(widget);
    if (it == fields_.end())
        return;
    // This has to follow the change of value: Update clears the reason of a field that matches its
    // source, so a reason given first would be lost.
    it->second.reason = reason;
    Update(widget);
}

QString FieldMarks::SourceText(const Field &field) const {
    QWidget *widget = field.widget;
    if (auto *list = qobject_cast<QComboBox *>(widget)) {
        const int index = field.source.toInt();
        return index >= 0 && index < list->count() ? list->itemText(index) : QStringLiteral("(no entry)");
    }
    if (qobject_cast<QAbstractButton *>(widget) != nullptr)
        return field.source.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    const QString text = field.source.toString();
    return text.isEmpty() ? QStringLiteral("(empty)") : text;
}

void FieldMarks::Update(QWidget *widget) {
    const auto it = fields_.find(widget);
    if (it == fields_.end() || qobject_cast<QTableWidget *>(widget) != nullptr)
        return;
    Field &field = it->second;
    field.marked = ValueOf(widget) != field.source;
    if (!field.marked)
        field.reason.clear();
    SetMarked(widget, field.marked);
    // Built from the field's own tip each time, so the added lines do not pile up and an unmarked
    // field gets its own tip back.
    QString tip = field.tip;
    if (field.marked) {
        tip +=
            QStringLiteral("\n%1 holds: %2. Right-click to put it back.")
                .arg(source_name_.isEmpty() ? QStringLiteral("The source") : source_name_, SourceText(field));
        if (!field.reason.isEmpty())
            tip += QStringLiteral("\nSet by orvane: %1.").arg(field.reason);
    }
    widget->setToolTip(tip);
}

void FieldMarks::UpdateTable(QTableWidget *table) {
    const auto it = fields_.find(table);
    if (it == fields_.end())
        return;
    // Setting an item's background or tooltip raises itemChanged as well; without the blocker the
    // handler from Watch would come back here for each cell and report edits that nobody made.
    const QSignalBlocker quiet(table);
    const QStringList now = CellsOf(table);
    const int columns = table->columnCount() - kFirstCellColumn;
    bool any = false;
    // The division turns the flat position back into a cell: with 3 compared columns, entry 8 is
    // row 2, column 3. In a table that has only column 0 the list is empty, so the loop never
    // divides by zero.
    for (int i = 0; i < now.size(); ++i) {
        QTableWidgetItem *item = table->item(i / columns, kFirstCellColumn + i % columns);
        if (item == nullptr)
            continue;
        const bool differs = i >= it->second.cells.size() || now[i] != it->second.cells[i];
        any = any || differs;
        item->setBackground(differs ? QBrush(kMarkColor) : QBrush());
        // A cell's own tip (the page keeps it in kCellTipRole), and what the source holds there.
        QString tip = item->data(kCellTipRole).toString();
        if (differs) {
            const QString was = i < it->second.cells.size() ? it->second.cells[i] : QString();
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) +
                   QStringLiteral("%1 holds: %2. Right-click to put it back.")
                       .arg(source_name_.isEmpty() ? QStringLiteral("The source") : source_name_,
                            was.isEmpty() ? QStringLiteral("(empty)") : was);
        }
        item->setToolTip(tip);
    }
    it->second.marked = any;
}

bool FieldMarks::IsMarked(const QWidget *widget) const {
    const auto it = fields_.find(const_cast<QWidget *>(widget));
    return it != fields_.end() && it->second.marked;
}

QStringList FieldMarks::MarkedCells(const QTableWidget *table) const {
    QStringList marked;
    const auto it = fields_.find(const_cast<QTableWidget *>(table));
    if (it == fields_.end())
        return marked;
    const QStringList now = CellsOf(table);
    const int columns = table->columnCount() - kFirstCellColumn;
    for (int i = 0; i < now.size(); ++i) {
        if (i >= it->second.cells.size() || now[i] != it->second.cells[i])
            marked << QStringLiteral("%1,%2").arg(i / columns).arg(kFirstCellColumn + i % columns);
    }
    return marked;
}

// A table counts once, however many of its cells differ.
int FieldMarks::MarkedCount() const {
    int count = 0;
    for (const auto &[widget, field] : fields_)
        count += field.marked ? 1 : 0;
    return count;
}

bool FieldMarks::RevertCell(QTableWidget *table, int row, int column) {
    const auto it = fields_.find(table);
    if (it == fields_.end() || row < 0 || column < kFirstCellColumn)
        return false;
    const int columns = table->columnCount() - kFirstCellColumn;
    const int i = row * columns + column - kFirstCellColumn;
    QTableWidgetItem *item = table->item(row, column);
    if (item == nullptr || i >= it->second.cells.size() || item->text() == it->second.cells[i])
        return false;
    // The new text raises itemChanged, so UpdateTable drops the mark and edited() goes out without
    // a call here.
    item->setText(it->second.cells[i]);
    return true;
}

bool FieldMarks::Revert(QWidget *widget) {
    const auto it = fields_.find(widget);
    if (it == fields_.end() || !it->second.marked)
        return false;
    if (auto *table = qobject_cast<QTableWidget *>(widget))
        return RevertCell(table, table->currentRow(), table->currentColumn());
    const QVariant source = it->second.source;
    if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        box->setText(source.toString());
    } else if (auto *list = qobject_cast<QComboBox *>(widget)) {
        list->setCurrentIndex(source.toInt());
    } else if (auto *radio = qobject_cast<QRadioButton *>(widget); radio != nullptr && !source.toBool()) {
        // An exclusive button is unchecked by checking the one of its group that was checked.
        for (auto &[other, field] : fields_) {
            // Say A was on at the baseline and B is on now: reverting B finds A, whose source
            // value is on, and checks it, which unchecks B and clears both marks. Buttons without
            // a QButtonGroup are matched by parent, as Qt does for its own exclusive radio
            // buttons.
            auto *sibling = qobject_cast<QRadioButton *>(other);
            if (sibling != nullptr && sibling != radio && field.source.toBool() &&
                (sibling->group() != nullptr ? sibling->group() == radio->group()
                                             : sibling->parentWidget() == radio->parentWidget()))
                sibling->setChecked(true);
        }
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setChecked(source.toBool());
    }
    return true;
}

void FieldMarks::AddRevertActions(QMenu *menu, QWidget *widget, const QPoint &at) {
    const auto it = fields_.find(widget);
    if (it == fields_.end())
        return;
    menu->addSeparator();
    QAction *revert = nullptr;
    if (auto *table = qobject_cast<QTableWidget *>(widget)) {
        // A scroll area asks for its context menu with a point in its viewport.
        const QModelIndex cell = table->indexAt(at);
        const int row = cell.row();
        const int column = cell.column();
        revert = menu->addAction(QStringLiteral("&Revert Cell"));
        const int i = row * (table->columnCount() - kFirstCellColumn) + column - kFirstCellColumn;
        // A point outside the cells gives row and column -1, so isValid() is tested before the
        // index is used. RevertCell tests the cell again when the action is chosen.
        revert->setEnabled(cell.isValid() && column >= kFirstCellColumn && i < it->second.cells.size() &&
                           table->item(row, column) != nullptr &&
                           table->item(row, column)->text() != it->second.cells[i]);
        connect(revert, &QAction::triggered, this,
                [this, table, row, column] { RevertCell(table, row, column); });
    } else {
        revert = menu->addAction(QStringLiteral("&Revert to %1").arg(SourceText(it->second)));
        revert->setEnabled(it->second.marked);
        connect(revert, &QAction::triggered, this, [this, widget] { Revert(widget); });
    }
    revert->setObjectName(QStringLiteral("revertField"));
    QAction *all = menu->addAction(QStringLiteral("Revert &All Changes"));
    all->setObjectName(QStringLiteral("revertAll"));
    connect(all, &QAction::triggered, this, &FieldMarks::revertAllRequested);
}

// The context menu policy set in Watch turns off a line edit's own menu, so its standard entries
// are made here and the revert actions follow them. popup() returns at once, so the menu has to
// delete itself when it closes.
void FieldMarks::ShowMenu(QWidget *widget, const QPoint &at) {
    QMenu *menu = nullptr;
    if (auto *box = qobject_cast<QLineEdit *>(widget))
        menu = box->createStandardContextMenu();
    else
        menu = new QMenu(widget);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    AddRevertActions(menu, widget, at);
    auto *table = qobject_cast<QTableWidget *>(widget);
    menu->popup(table != nullptr ? table->viewport()->mapToGlobal(at) : widget->mapToGlobal(at));
}

} // namespace orvane
