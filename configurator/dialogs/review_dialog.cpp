// SPDX-License-Identifier: MIT
#include "configurator/dialogs/review_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvane {

// Builds the whole dialog in its constructor: an intro line, the callouts if there are any, a
// two-level tree of changes and the two buttons. Nothing is sent to the chip from here: Write
// accepts the dialog and Cancel rejects it, so the caller learns the choice from the dialog's
// result. Only the callouts are kept as data; the rest of the review becomes widget text.
ReviewDialog::ReviewDialog(const WriteReview &review, QWidget *parent)
    : QDialog(parent), callouts_(review.callouts), changes_(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("reviewDialog"));
    setWindowTitle(QStringLiteral("Review Write"));
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(
        QStringLiteral("Writing to %1 changes %2 on the chip:")
            .arg(review.target.toHtmlEscaped(), review.changes.size() == 1
                                                    ? QStringLiteral("1 field")
                                                    : QStringLiteral("%1 fields").arg(review.changes.size())),
        this);
    intro->setObjectName(QStringLiteral("reviewIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    if (!review.callouts.isEmpty()) {
        // The label below is forced to rich text, so each callout is escaped first; a "<" in a
        // device string would otherwise be read as the start of a tag.
        QString html = QStringLiteral("<ul style=\"margin-left:0; -qt-list-indent:1\">");
        for (const QString &callout : review.callouts)
            html += QStringLiteral("<li><b>%1</b></li>").arg(callout.toHtmlEscaped());
        html += QStringLiteral("</ul>");
        auto *callouts = new QLabel(html, this);
        callouts->setObjectName(QStringLiteral("reviewCallouts"));
        callouts->setWordWrap(true);
        callouts->setTextFormat(Qt::RichText);
        layout->addWidget(callouts);
    }
    changes_->setObjectName(QStringLiteral("reviewChanges"));
    changes_->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("On the chip now"),
                               QStringLiteral("Written"), QStringLiteral("Note")});
    changes_->setAlternatingRowColors(true);
    QTreeWidgetItem *page_item = nullptr;
    // A heading starts whenever the page differs from the last heading's, so changes of one page
    // must arrive next to each other: pages A, A, B give two headings, but A, B, A give three.
    for (const ReviewChange &change : review.changes) {
        if (page_item == nullptr || page_item->text(0) != change.page) {
            page_item = new QTreeWidgetItem(changes_, {change.page});
            page_item->setFirstColumnSpanned(true);
            QFont bold = page_item->font(0);
            bold.setBold(true);
            page_item->setFont(0, bold);
        }
        auto *row = new QTreeWidgetItem(page_item, {change.field, change.before, change.after, change.note});
        // The tooltip repeats the cell, so a value cut off by a narrow column can still be read.
        for (int c = 0; c < 4; ++c)
            row->setToolTip(c, row->text(c));
        if (change.key) {
            for (int c = 0; c < 4; ++c) {
                QFont bold = row->font(c);
                bold.setBold(true);
                row->setFont(c, bold);
            }
        }
    }
    // Expanding acts on items that already exist, so it has to follow the loop.
    changes_->expandAll();
    changes_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    changes_->header()->setStretchLastSection(true);
    layout->addWidget(changes_, 1);

    auto *buttons = new QDialogButtonBox(this);
    write_ =
        buttons->addButton(QStringLiteral("&Write to %1").arg(review.target), QDialogButtonBox::AcceptRole);
    write_->setObjectName(QStringLiteral("reviewWrite"));
    // An auto-default button takes over Enter while it has the focus; with this off, Enter stays
    // with Cancel.
    write_->setAutoDefault(false);
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("reviewCancel"));
    cancel->setDefault(true);
    layout->addWidget(buttons);
    connect(write_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 480);
}

} // namespace orvane
