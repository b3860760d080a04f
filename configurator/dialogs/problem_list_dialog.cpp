// SPDX-License-Identifier: MIT
#include "configurator/dialogs/problem_list_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvane {

// Lists problems in a flat tree and hands back the index of the one the user picks. The button and
// the activation of a row both end in Choose, which stores the index and accepts the dialog; Close
// rejects it and leaves the index at -1. The caller reads chosen() after the dialog has closed and
// uses it as an index into the vector it passed in.
ProblemListDialog::ProblemListDialog(const QString &intro, const std::vector<ProblemItem> &problems,
                                     QWidget *parent)
    : QDialog(parent), list_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("problemListDialog"));
    setWindowTitle(QStringLiteral("Check Configuration"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(intro, this);
    text->setObjectName(QStringLiteral("problemIntro"));
    text->setWordWrap(true);
    layout->addWidget(text);
    list_->setObjectName(QStringLiteral("problemList"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("Page"), QStringLiteral("Field"), QStringLiteral("Problem")});
    list_->setWordWrap(true);
    list_->setAlternatingRowColors(true);
    // Rows are added in the order of `problems` and the tree is not sorted, so a row's number is
    // also its index in that vector. Turning on sorting would break this.
    for (const ProblemItem &problem : problems) {
        auto *row = new QTreeWidgetItem(list_, {problem.page, problem.field, problem.reason});
        row->setToolTip(2, problem.reason);
    }
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The first two columns take the width of their contents, and the reason gets what is left and
    // wraps there.
    list_->header()->setStretchLastSection(true);
    list_->setCurrentItem(list_->topLevelItem(0));
    layout->addWidget(list_);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *go = buttons->addButton(QStringLiteral("&Go to Field"), QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("problemGoTo"));
    go->setToolTip(QStringLiteral("Close this list and show the chosen field"));
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("problemClose"));
    go->setDefault(true);
    layout->addWidget(buttons);
    // With no current row the index is -1, which Choose ignores, so the dialog stays open.
    connect(go, &QPushButton::clicked, this,
            [this] { Choose(list_->indexOfTopLevelItem(list_->currentItem())); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { Choose(list_->indexOfTopLevelItem(item)); });
    resize(720, 360);
}

void ProblemListDialog::Choose(int index) {
    if (index < 0 || index >= list_->topLevelItemCount())
        return;
    // Stored before accept(), because that closes the dialog and lets the caller read the choice.
    chosen_ = index;
    accept();
}

} // namespace orvane
