// SPDX-License-Identifier: MIT
// CompareDialog ("Compare Records"): two records side by side, one row per field that differs,
// grouped by page, with each side's value as the pages show it. Save As writes the comparison as
// text or, for a name ending in ".json", as JSON.
#pragma once

#include <QDialog>
#include <QString>

#include "configurator/dialogs/record_comparison.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace orvane {

class UserPrompts;

class CompareDialog : public QDialog {
    Q_OBJECT
public:
    CompareDialog(RecordComparison comparison, UserPrompts &prompts, QWidget *parent = nullptr);

    const RecordComparison &comparison() const { return comparison_; }
    QTreeWidget *differences() const { return differences_; }
    QPushButton *save_button() const { return save_; }
    // Writes the comparison to `path` (JSON for a name ending in ".json", text otherwise); tells the
    // user when it cannot. True when the file holds it.
    bool SaveTo(const QString &path);

private:
    void SaveAs();

    RecordComparison comparison_;
    UserPrompts &prompts_;
    QTreeWidget *differences_;
    QLabel *saved_;
    QPushButton *save_;
};

} // namespace orvane
