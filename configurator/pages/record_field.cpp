// SPDX-License-Identifier: MIT
#include "configurator/pages/record_field.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *kRecordField = "recordField";
constexpr const char *kFieldLabel = "fieldLabel";
} // namespace

void RecordField(QWidget *control, const QString &label, const QString &tip) {
    control->setProperty(kRecordField, true);
    control->setProperty(kFieldLabel, label);
    control->setToolTip(tip);
}

bool IsRecordField(const QWidget *control) {
    return control->property(kRecordField).toBool();
}

QString FieldLabel(const QWidget *control) {
    return control->property(kFieldLabel).toString();
}

QString CamelName(const QString &label) {
    QString name;
    QString word;
    auto flush = [&] {
        if (word.isEmpty())
            return;
        if (name.isEmpty())
            name = word == word.toUpper() ? word.toLower() : word.left(1).toLower() + word.mid(1);
        else
            name += word.left(1).toUpper() + word.mid(1);
        word.clear();
    };
    for (const QChar c : label) {
        if (c.isLetterOrNumber())
            word += c;
        else
            flush();
    }
    flush();
    return name;
}
