// SPDX-License-Identifier: MIT
#include "configurator/dialogs/compare_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/app/user_prompts.h"

namespace orvane {

namespace {

// Builds a window from a finished comparison and can write that same comparison to a file. The
// constructor fills the tree once, turning the flat list of differences into page headings with
// field rows below them. After that the comparison is only read: saving formats the stored data
// again instead of reading the widgets, so the file does not depend on what is expanded or
// selected. SaveAs asks for a name and SaveTo does the writing and tells the user how it went.
const QString kCaption = QStringLiteral("Compare Records");

} // namespace

// The argument is moved into `comparison_`, so the body must read the member; the parameter is
// left moved-from.
CompareDialog::CompareDialog(RecordComparison comparison, UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), comparison_(std::move(comparison)), prompts_(prompts),
      differences_(new QTreeWidget(this)), saved_(new QLabel(this)) {
    setObjectName(QStringLiteral("compareDialog"));
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);
    const std::size_t count = comparison_.differences.size();
    // All values go in through one arg() call, which fills the placeholders together, so a "%2"
    // inside a record's name stays as it is.
    auto *intro =
        new QLabel(count == 0 ? QStringLiteral("%1 and %2 hold the same configuration.")
                                    .arg(comparison_.left.toHtmlEscaped(), comparison_.right.toHtmlEscaped())
                              : QStringLiteral("%1 against %2: %3.")
                                    .arg(comparison_.left.toHtmlEscaped(), comparison_.right.toHtmlEscaped(),
                                         count == 1 ? QStringLiteral("1 field differs")
                                                    : QStringLiteral("%1 fields differ").arg(count)),
                   this);
    intro->setObjectName(QStringLiteral("compareIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *list_label = new QLabel(QStringLiteral("&Differences, page by page:"), this);
    // The label's mnemonic, Alt+D, moves the focus to its buddy, the tree.
    list_label->setBuddy(differences_);
    layout->addWidget(list_label);
    differences_->setObjectName(QStringLiteral("compareDifferences"));
    differences_->setAccessibleName(QStringLiteral("Differences"));
    differences_->setAccessibleDescription(
        QStringLiteral("Every field that differs: its label, then %1, then %2")
            .arg(comparison_.left, comparison_.right));
    differences_->setHeaderLabels({QStringLiteral("Field"), comparison_.left, comparison_.right});
    differences_->setAlternatingRowColors(true);
    // A heading is added whenever the page differs from the row before, so the differences must
    // arrive grouped by page. Pages A, A, B give two headings with two rows and one row; A, B, A
    // would give three headings.
    QTreeWidgetItem *page_item = nullptr;
    for (const ReviewChange &change : comparison_.differences) {
        if (page_item == nullptr || page_item->text(0) != change.page) {
            page_item = new QTreeWidgetItem(differences_, {change.page});
            page_item->setFirstColumnSpanned(true);
            QFont bold = page_item->font(0);
            bold.setBold(true);
            page_item->setFont(0, bold);
        }
        // `before` is the left record's value and `after` the right one's, matching the header
        // labels.
        auto *row = new QTreeWidgetItem(page_item, {change.field, change.before, change.after});
        for (int c = 0; c < 3; ++c)
            row->setToolTip(c, row->text(c));
    }
    // Items start collapsed and expandAll() reaches only those that exist, so it follows the loop.
    differences_->expandAll();
    differences_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    differences_->header()->setStretchLastSection(true);
    // Equal records give no rows, and then there is no first item to select.
    if (QTreeWidgetItem *first = differences_->topLevelItem(0))
        differences_->setCurrentItem(first);
    layout->addWidget(differences_, 1);

    saved_->setObjectName(QStringLiteral("compareSaved"));
    saved_->setVisible(false);
    layout->addWidget(saved_);

    auto *buttons = new QDialogButtonBox(this);
    save_ = buttons->addButton(QStringLiteral("&Save As..."), QDialogButtonBox::ActionRole);
    save_->setObjectName(QStringLiteral("compareSave"));
    save_->setAccessibleName(QStringLiteral("Save As"));
    // Push buttons in a dialog are auto-default, so with the focus here Enter would press this one
    // instead of Close.
    save_->setAutoDefault(false);
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("compareClose"));
    close->setDefault(true);
    layout->addWidget(buttons);
    connect(save_, &QPushButton::clicked, this, &CompareDialog::SaveAs);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    differences_->setFocus();
    resize(820, 480);
}

bool CompareDialog::SaveTo(const QString &path) {
    const QByteArray bytes = path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)
                                 ? ComparisonJson(comparison_)
                                 : ComparisonText(comparison_).toUtf8();
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save leaves an earlier file at `path` as it was.
    QSaveFile file(path);
    // The order matters: commit() is reached only after every byte was accepted. After a short
    // write the file is destroyed uncommitted, which discards the partial data.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!saved) {
        prompts_.Message(this,
                         QStringLiteral("The comparison was not saved. Choose another file or folder and "
                                        "save again."),
                         kCaption, PromptIcon::kWarning,
                         QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    saved_->setText(QStringLiteral("Saved to %1.").arg(path));
    saved_->setVisible(true);
    return true;
}

void CompareDialog::SaveAs() {
    const std::optional<QString> path =
        prompts_.SaveAsName(this, QStringLiteral("Save Comparison"),
                            {QStringLiteral("Text files (*.txt)"), QStringLiteral("JSON files (*.json)")});
    // Without a name nothing is written. The result of SaveTo can be ignored because it has
    // already shown the outcome.
    if (path)
        SaveTo(*path);
}

} // namespace orvane
