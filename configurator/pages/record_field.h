// SPDX-License-Identifier: MIT
// Controls that show a field of the record. Each carries its label (for messages and the review)
// and a tooltip with the field's unit and range; the window marks such a control while it shows
// something other than the record's source holds, and offers to revert it.
#pragma once

#include <QString>

class QWidget;
namespace zq::record {
struct CatalogueField;
}

namespace orvane {

// Marks `control` as showing the record field `label`; `tip` says what it takes (unit, range).
// The label becomes the control's accessible name.
void RecordField(QWidget *control, const QString &label, const QString &tip);
// The same for a catalogued field: its label, and its help text as the tooltip.
void RecordField(QWidget *control, const zq::record::CatalogueField &field);

// Whether `control` shows a record field, and its label.
bool IsRecordField(const QWidget *control);
QString FieldLabel(const QWidget *control);

// A table cell keeps its own tooltip under this role too, so that a mark can add to it.
inline constexpr int kCellTipRole = 0x0101; // Qt::UserRole + 1

// A name made of a label for object names: "Zoom (Absolute)" gives "zoomAbsolute".
QString CamelName(const QString &label);

} // namespace orvane
