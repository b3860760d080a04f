// SPDX-License-Identifier: MIT
// ProblemListDialog ("Check Configuration"): every problem of the record at once, one row each
// with its page, field and reason. Choosing a row ("Go to Field", Enter or a double click) closes
// the dialog with that problem chosen, so the window can bring its field to the front.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QTreeWidget;

namespace orvane {

struct ProblemItem {
    QString page;
    QString field;
    QString reason;
};

class ProblemListDialog : public QDialog {
    Q_OBJECT
public:
    ProblemListDialog(const QString &intro, const std::vector<ProblemItem> &problems,
                      QWidget *parent = nullptr);

    // The chosen row, or -1.
    int chosen() const { return chosen_; }
    // Chooses row `index` and closes the dialog, as "Go to Field" does.
    void Choose(int index);
    QTreeWidget *list() const { return list_; }

private:
    QTreeWidget *list_;
    int chosen_ = -1;
};

} // namespace orvane
