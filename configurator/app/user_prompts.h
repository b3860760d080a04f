// SPDX-License-Identifier: MIT
// Message boxes, questions and file dialogs of the configurator, behind one small interface so
// that nothing below the window opens a modal window itself: the program hands QtUserPrompts to
// its controller, tests hand it a recorder that answers at once and keeps the exact texts.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QDialog;
class QWidget;

namespace orvane {

enum class PromptIcon { kNone, kWarning };

// The answer to "the configuration has edits that were neither written nor saved".
enum class UnsavedChoice { kSave, kDiscard, kCancel };

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // A message box with an OK button. owner may be null (a box without owner). `detail`, when
    // given, is shown under the text: where the problem is, or what the system answered.
    virtual void Message(QWidget *owner, const QString &text, const QString &caption, PromptIcon icon,
                         const QString &detail = QString()) = 0;
    // Save / Discard / Cancel before something replaces edits that were not kept.
    virtual UnsavedChoice AskUnsaved(QWidget *owner, const QString &text, const QString &caption) = 0;
    // A Yes / No question; true for Yes. No is the default answer.
    virtual bool Confirm(QWidget *owner, const QString &text, const QString &caption) = 0;
    // A question with one button per choice and Cancel (the default): the index of the choice,
    // or -1 for Cancel.
    virtual int Choose(QWidget *owner, const QString &text, const QString &caption,
                       const QStringList &choices) = 0;
    // The file to save to, or to open; nothing when cancelled.
    virtual std::optional<QString> SaveFileName(QWidget *owner) = 0;
    virtual std::optional<QString> OpenFileName(QWidget *owner) = 0;
    // The file to save something other than a record to, under `caption`, with name `filters`
    // ("Text files (*.txt)"); a name without a suffix gets the chosen filter's first one.
    virtual std::optional<QString> SaveAsName(QWidget *owner, const QString &caption,
                                              const QStringList &filters) = 0;
    // Runs a modal dialog; QDialog::Accepted or QDialog::Rejected.
    virtual int RunDialog(QDialog &dialog) = 0;
};

// The real dialogs.
class QtUserPrompts : public UserPrompts {
public:
    void Message(QWidget *owner, const QString &text, const QString &caption, PromptIcon icon,
                 const QString &detail = QString()) override;
    UnsavedChoice AskUnsaved(QWidget *owner, const QString &text, const QString &caption) override;
    bool Confirm(QWidget *owner, const QString &text, const QString &caption) override;
    int Choose(QWidget *owner, const QString &text, const QString &caption,
               const QStringList &choices) override;
    std::optional<QString> SaveFileName(QWidget *owner) override;
    std::optional<QString> OpenFileName(QWidget *owner) override;
    std::optional<QString> SaveAsName(QWidget *owner, const QString &caption,
                                      const QStringList &filters) override;
    int RunDialog(QDialog &dialog) override;
};

// The file dialogs' filters: both formats, each alone, and every file.
QStringList RecordFileFilters();

} // namespace orvane
