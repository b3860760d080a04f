// SPDX-License-Identifier: MIT
#include "configurator/app/user_prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
UserPrompts *g_prompts = nullptr;
} // namespace

UserPrompts &Prompts() {
    static QtUserPrompts real;
    return g_prompts != nullptr ? *g_prompts : real;
}

void SetPrompts(UserPrompts *prompts) {
    g_prompts = prompts;
}

void QtUserPrompts::Message(QWidget *owner, const QString &text, const QString &caption, PromptIcon icon,
                            const QString &detail) {
    QMessageBox box(icon == PromptIcon::kWarning ? QMessageBox::Warning : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Ok, owner);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}

UnsavedChoice QtUserPrompts::AskUnsaved(QWidget *owner, const QString &text, const QString &caption) {
    QMessageBox box(QMessageBox::Warning, caption, text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedChoice::kSave;
    case QMessageBox::Discard:
        return UnsavedChoice::kDiscard;
    default:
        return UnsavedChoice::kCancel;
    }
}

bool QtUserPrompts::Confirm(QWidget *owner, const QString &text, const QString &caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtUserPrompts::SaveFileName(QWidget *owner) {
    // The dialog asks before overwriting by default; no read-only option exists in Qt's dialog.
    const QString name = QFileDialog::getSaveFileName(owner);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> QtUserPrompts::OpenFileName(QWidget *owner) {
    const QString name =
        QFileDialog::getOpenFileName(owner, QString(), QString(), QString(), nullptr, QFileDialog::ReadOnly);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

int QtUserPrompts::RunDialog(QDialog &dialog) {
    return dialog.exec();
}
