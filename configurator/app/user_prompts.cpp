// SPDX-License-Identifier: MIT
#include "configurator/app/user_prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace orvane {

// The order matters: the first entry is the one a file dialog starts with, and SaveFileName()
// drops it by position.
QStringList RecordFileFilters() {
    return {QStringLiteral("Configuration records (*.bin *.json)"), QStringLiteral("Raw records (*.bin)"),
            QStringLiteral("zq312ctl JSON records (*.json)"), QStringLiteral("All files (*)")};
}

void QtUserPrompts::Message(QWidget *owner, const QString &text, const QString &caption, PromptIcon icon,
                            const QString &detail) {
    // Every icon value other than kWarning shows a box without an icon.
    QMessageBox box(icon == PromptIcon::kWarning ? QMessageBox::Warning : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Ok, owner);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}

UnsavedChoice QtUserPrompts::AskUnsaved(QWidget *owner, const QString &text, const QString &caption) {
    QMessageBox box(QMessageBox::Warning, caption, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner);
    // Enter chooses Cancel, so unsaved changes are not dropped by a stray key.
    box.setDefaultButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedChoice::kSave;
    case QMessageBox::Discard:
        return UnsavedChoice::kDiscard;
    // Covers Cancel as well as Escape and closing the box.
    default:
        return UnsavedChoice::kCancel;
    }
}

bool QtUserPrompts::Confirm(QWidget *owner, const QString &text, const QString &caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    // Anything but a click on Yes counts as a refusal, and Enter lands on No.
    return box.exec() == QMessageBox::Yes;
}

// Returns the index of the chosen entry in `choices`, or -1 when cancelled: with { "A", "B" },
// clicking "B" gives 1.
int QtUserPrompts::Choose(QWidget *owner, const QString &text, const QString &caption,
                          const QStringList &choices) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner);
    std::vector<QAbstractButton *> buttons;
    for (const QString &choice : choices)
        buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
    // Kept out of `buttons`, so that clicking it matches no index. It also serves Enter and
    // Escape.
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // exec() gives no usable standard button for custom ones, so the clicked button is found
        // by its pointer. Entries with the same label are still told apart.
        if (box.clickedButton() == buttons[i])
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<QString> QtUserPrompts::SaveFileName(QWidget *owner) {
    // The dialog asks before overwriting. A name without a suffix gets the chosen format's.
    QFileDialog dialog(owner, QStringLiteral("Save To File"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Leaves out the combined filter, which names two suffixes and would not settle the format.
    // The dialog then starts with "*.bin", which the default suffix set next has to match.
    dialog.setNameFilters(RecordFileFilters().mid(1));
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    // With the JSON filter chosen, "chip" becomes "chip.json". The raw and "All files" filters
    // both give "bin".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filter.contains(QStringLiteral("json")) ? QStringLiteral("json")
                                                                        : QStringLiteral("bin"));
    });
    // The second test keeps front() below from being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

namespace {
// "txt" for "Text files (*.txt)".
QString FirstSuffix(const QString &filter) {
    // In "Text files (*.txt)" the star is at 12, so the scan starts at 14 and stops at the bracket
    // at 17; mid(14, 3) is "txt". "*.tar.gz" gives "tar".
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    // A filter such as "All files (*)" has no "*.", and the empty suffix means that nothing is
    // added to the name.
    if (star < 0)
        return QString();
    qsizetype end = star + 2;
    while (end < filter.size() && filter.at(end).isLetterOrNumber())
        ++end;
    return filter.mid(star + 2, end - star - 2);
}
} // namespace

std::optional<QString> QtUserPrompts::SaveAsName(QWidget *owner, const QString &caption,
                                                 const QStringList &filters) {
    QFileDialog dialog(owner, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // filterSelected comes when the user picks a filter, so the suffix of the initial one is set
    // here.
    if (!filters.isEmpty())
        dialog.setDefaultSuffix(FirstSuffix(filters.front()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { dialog.setDefaultSuffix(FirstSuffix(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> QtUserPrompts::OpenFileName(QWidget *owner) {
    // getOpenFileName() takes its filters as one string separated by ";;". ReadOnly keeps the user
    // from renaming or deleting files in the dialog.
    const QString name = QFileDialog::getOpenFileName(owner, QStringLiteral("Read From File"), QString(),
                                                      RecordFileFilters().join(QStringLiteral(";;")), nullptr,
                                                      QFileDialog::ReadOnly);
    // An empty name is how the dialog reports that it was cancelled.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

// Blocks until the dialog is closed and passes on its result code, such as QDialog::Accepted.
int QtUserPrompts::RunDialog(QDialog &dialog) {
    return dialog.exec();
}

} // namespace orvane
