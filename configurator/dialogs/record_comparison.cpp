// SPDX-License-Identifier: MIT
#include "configurator/dialogs/record_comparison.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

namespace orvane {

namespace {

// Turns a finished comparison into file contents, either as aligned plain text or as JSON. Both
// forms walk the differences in the order given, without sorting or regrouping them, and neither
// changes the comparison.
QString Count(std::size_t fields) {
    return fields == 1 ? QStringLiteral("1 field differs") : QStringLiteral("%1 fields differ").arg(fields);
}

} // namespace

QString ComparisonText(const RecordComparison &comparison) {
    QStringList lines;
    lines << QStringLiteral("Left:  %1").arg(comparison.left)
          << QStringLiteral("Right: %1").arg(comparison.right);
    if (comparison.differences.empty()) {
        lines << QStringLiteral("The two records hold the same configuration.");
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    lines << Count(comparison.differences.size()) + QLatin1Char('.');
    // A first pass finds the widest label and left value, because the columns can be lined up only
    // once all rows are known.
    qsizetype label_width = 0;
    qsizetype left_width = 0;
    for (const ReviewChange &change : comparison.differences) {
        label_width = std::max(label_width, change.field.size());
        left_width = std::max(left_width, change.before.size());
    }
    QString page;
    for (const ReviewChange &change : comparison.differences) {
        // `page` starts empty, so the first named page gets its heading too. Only neighbouring
        // rows are compared, so a page that comes back later is headed again.
        if (change.page != page) {
            page = change.page;
            lines << QString() << page;
        }
        // With the labels "ID" and "Serial" the width is 6: "ID" gets four spaces of padding, then
        // two more as the gap before the left value.
        QString line = QStringLiteral("  ") + change.field.leftJustified(label_width) + QStringLiteral("  ") +
                       change.before.leftJustified(left_width) + QStringLiteral("  ") + change.after;
        // An empty right value would otherwise leave the padding at the end of the line.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines << line;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray ComparisonJson(const RecordComparison &comparison) {
    QJsonArray differences;
    for (const ReviewChange &change : comparison.differences) {
        differences.append(QJsonObject{{QStringLiteral("page"), change.page},
                                       {QStringLiteral("field"), change.path},
                                       {QStringLiteral("label"), change.field},
                                       {QStringLiteral("left"), change.before},
                                       {QStringLiteral("right"), change.after}});
    }
    // Equal records still give a "differences" key, with an empty array.
    return QJsonDocument(QJsonObject{{QStringLiteral("left"), comparison.left},
                                     {QStringLiteral("right"), comparison.right},
                                     {QStringLiteral("differences"), differences}})
        .toJson(QJsonDocument::Indented);
}

} // namespace orvane
