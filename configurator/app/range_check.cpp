/*
 * Reads the text of a numeric box, without surrounding blanks, as a base-10 integer and returns it
 * when it lies within the caller's bounds, both included. Empty text, other characters and
 * overflow fail the same way: a message, then the focus back in the box with its text selected for
 * retyping.
 */
#include "configurator/app/range_check.h"

#include <QLineEdit>

#include "configurator/app/user_prompts.h"

std::optional<long long> CheckedInteger(QLineEdit* box, long long low, long long high) {
  bool ok = false;
  const qlonglong value = box->text().trimmed().toLongLong(&ok, 10);
  if (ok && value >= low && value <= high) return value;
  Prompts().Message(box->window(), QStringLiteral("Enter an integer between %1 and %2.").arg(low).arg(high),
                    QStringLiteral("Orvane"), PromptIcon::kWarning);
  box->setFocus();
  box->selectAll();
  return std::nullopt;
}

std::optional<unsigned> CheckedUnsigned(QLineEdit* box, unsigned low, unsigned high) {
  bool ok = false;
  const qulonglong value = box->text().trimmed().toULongLong(&ok, 10);
  // Compared in 64 bits before the cast, so 4294967296 is refused instead of wrapping to 0.
  if (ok && value >= low && value <= high) return static_cast<unsigned>(value);
  Prompts().Message(box->window(), QStringLiteral("Enter an integer between %1 and %2.").arg(low).arg(high),
                    QStringLiteral("Orvane"), PromptIcon::kWarning);
  box->setFocus();
  box->selectAll();
  return std::nullopt;
}
