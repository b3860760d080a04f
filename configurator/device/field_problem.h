// SPDX-License-Identifier: MIT
// A value that cannot go into the record: the control that shows it, how its page labels it, and
// the message that says why. A problem of the record as a whole (the buffer allocation) names the
// control where it is mended.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "config_record/field_checks.h"

namespace orvane {

struct FieldProblem {
    QPointer<QWidget> field; // the control to bring to the front and focus
    QString field_label;     // "Vendor ID", "Resolution(width), row 3"
    QString text;            // the message
    QString caption;         // its caption
    int row = -1;            // the cell of a table, when the control is one
    int column = -1;
    bool whole_record = false; // a check of the record as a whole, not of this field alone
};

inline FieldProblem ProblemAt(QWidget *field, const QString &label, const zq::record::FieldError &error) {
    FieldProblem problem;
    problem.field = field;
    problem.field_label = label;
    problem.text = QString::fromStdString(error.message);
    problem.caption = QString::fromStdString(error.caption);
    return problem;
}

} // namespace orvane
