// SPDX-License-Identifier: MIT
// A value a page cannot store: the control that shows it, how the page labels it, and the
// message that says why.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "config_record/field_checks.h"

struct PageProblem {
    QPointer<QWidget> field; // the control to bring to the front and focus
    QString field_label;     // "Vendor ID", "Resolution(width), row 3"
    QString text;            // the message box's text
    QString caption;         // its caption
    int row = -1;            // the cell of a table, when the control is one
    int column = -1;
};

inline PageProblem ProblemAt(QWidget *field, const QString &label, const zq::record::FieldError &error) {
    PageProblem problem;
    problem.field = field;
    problem.field_label = label;
    problem.text = QString::fromStdString(error.message);
    problem.caption = QString::fromStdString(error.caption);
    return problem;
}
