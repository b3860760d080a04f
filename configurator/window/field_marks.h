// SPDX-License-Identifier: MIT
// FieldMarks: marks every record field that shows something other than the record's source (the
// chip it was read from, or the file it was opened from) holds, and puts source values back.
//
// The controls a page marks as record fields (record_field.h) are watched: what they show when
// the record is loaded is their source value. A control that shows another value gets a coloured
// background and a tooltip with the source's value; a table marks each cell. Values the program
// set by itself also say why. The context menu of a marked control offers to revert it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>

class QMenu;
class QTableWidget;
class QWidget;

namespace orvane {

class FieldMarks : public QObject {
    Q_OBJECT
public:
    explicit FieldMarks(QObject *parent = nullptr);

    // Watches the record fields below `root` not watched yet; what they show now is their source
    // value.
    void Watch(QWidget *root);
    // What every watched field shows now becomes its source value; nothing is marked after it.
    void CaptureBaseline();
    // How the tooltips name the source: "ZQ0001 at 1-2", "config.bin".
    void SetSourceName(const QString &name) { source_name_ = name; }
    // Names why the program set a field (after it set it).
    void SetProgramReason(QWidget *field, const QString &reason);

    bool IsMarked(const QWidget *field) const;
    // Cells of a table that are marked.
    QStringList MarkedCells(const QTableWidget *table) const;
    int MarkedCount() const;
    // Puts the source value back into `field` (for a table: into its current cell). False when
    // the field is not watched or not marked.
    bool Revert(QWidget *field);
    bool RevertCell(QTableWidget *table, int row, int column);

signals:
    // A watched field changed (by the user or the program).
    void edited();
    // "Revert All Changes" was chosen in a field's context menu.
    void revertAllRequested();

private:
    struct Field {
        QPointer<QWidget> widget;
        QVariant source;   // text, list index or checked state
        QStringList cells; // a table's cells, row by row, columns 1 on
        QString tip;       // the field's own tooltip
        QString reason;    // why the program set it, while it differs
        bool marked = false;
    };

    static QVariant ValueOf(QWidget *widget);
    static QStringList CellsOf(const QTableWidget *table);
    QString SourceText(const Field &field) const;
    void Update(QWidget *widget);
    void UpdateTable(QTableWidget *table);
    void ShowMenu(QWidget *widget, const QPoint &at);
    void AddRevertActions(QMenu *menu, QWidget *widget, const QPoint &at);

    std::map<QWidget *, Field> fields_;
    QString source_name_;
};

} // namespace orvane
