// SPDX-License-Identifier: MIT
// ReviewDialog ("Review Write"): what a write will change on the chip before anything is sent:
// every field whose value changes, page by page, with the chip's value now and the value written,
// and above them the changes that matter most (serial number, IDs, layout, channel count) and any
// value the program set by itself. The write happens only from its Write button; Cancel is the
// default button, so Enter and Escape write nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace orvane {

struct ReviewChange {
    QString page;   // "General Config", "FIFO Channel 1 › Channel Settings"
    QString field;  // "Vendor ID"
    QString before; // on the chip now
    QString after;  // written
    bool key = false;
    QString note; // "set by orvane: ..."
    QString path; // the field's name in the JSON form: "general.vendor_id"
};

struct WriteReview {
    QString target;       // "ZQ0001 at 1-2"
    QStringList callouts; // the changes that matter most, in words
    std::vector<ReviewChange> changes;
};

class ReviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReviewDialog(const WriteReview &review, QWidget *parent = nullptr);

    QTreeWidget *changes() const { return changes_; }
    // The changes that matter most, as the dialog lists them.
    const QStringList &callouts() const { return callouts_; }
    QPushButton *write_button() const { return write_; }

private:
    QStringList callouts_;
    QTreeWidget *changes_;
    QPushButton *write_;
};

} // namespace orvane
