// SPDX-License-Identifier: MIT
#include "configurator/pages/record_field.h"

#include "config_record/field_catalogue.h"

#include <QRadioButton>
#include <QVariant>
#include <QWidget>

namespace orvane {

namespace {
// RangeGridPage sets "recordField" by its literal name, so a change here must be made there too.
constexpr const char *kRecordField = "recordField";
constexpr const char *kFieldLabel = "fieldLabel";
} // namespace

// A radio button's text is read once, here, so it must be set before this call.
void RecordField(QWidget *control, const QString &label, const QString &tip) {
    control->setProperty(kRecordField, true);
    control->setProperty(kFieldLabel, label);
    control->setToolTip(tip);
    // Screen readers name the control by its label; a radio button of a group by both, so that
    // the buttons of one field stay apart ("GPIO0 direction: Input").
    const auto *radio = qobject_cast<const QRadioButton *>(control);
    // The ampersand marks a keyboard shortcut and is not spoken: "&Input" becomes "Input".
    const QString text = radio != nullptr ? QString(radio->text()).remove(QLatin1Char('&')) : QString();
    control->setAccessibleName(text.isEmpty() || text == label ? label : label + QStringLiteral(": ") + text);
}

void RecordField(QWidget *control, const zq::record::CatalogueField &field) {
    RecordField(control, QString::fromUtf8(field.label.data(), static_cast<qsizetype>(field.label.size())),
                QString::fromUtf8(field.help.data(), static_cast<qsizetype>(field.help.size())));
}

// A control that was never marked has no such property; the empty QVariant reads as false.
bool IsRecordField(const QWidget *control) {
    return control->property(kRecordField).toBool();
}

QString FieldLabel(const QWidget *control) {
    return control->property(kFieldLabel).toString();
}

// Words end at anything but a letter or digit. A first word all in capitals is lowered whole,
// otherwise just its first letter; later words keep their capitals: "SS Frame Info" gives
// "ssFrameInfo", "Vendor ID" gives "vendorID".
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
    // A label ending in a letter or digit still has its last word pending.
    flush();
    return name;
}

} // namespace orvane
