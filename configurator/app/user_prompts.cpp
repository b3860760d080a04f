#include "configurator/app/user_prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
UserPrompts* g_prompts = nullptr;
}  // namespace

UserPrompts& Prompts() {
  static QtUserPrompts real;
  return g_prompts != nullptr ? *g_prompts : real;
}

void SetPrompts(UserPrompts* prompts) { g_prompts = prompts; }

void QtUserPrompts::Message(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon) {
  QMessageBox box(icon == PromptIcon::kWarning ? QMessageBox::Warning : QMessageBox::NoIcon, caption,
                  text, QMessageBox::Ok, owner);
  box.exec();
}

std::optional<QString> QtUserPrompts::SaveFileName(QWidget* owner) {
  // The dialog asks before overwriting by default; no read-only option exists in Qt's dialog.
  const QString name = QFileDialog::getSaveFileName(owner);
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<QString> QtUserPrompts::OpenFileName(QWidget* owner) {
  const QString name = QFileDialog::getOpenFileName(owner, QString(), QString(), QString(), nullptr,
                                                    QFileDialog::ReadOnly);
  if (name.isEmpty()) return std::nullopt;
  return name;
}

int QtUserPrompts::RunDialog(QDialog& dialog) { return dialog.exec(); }
