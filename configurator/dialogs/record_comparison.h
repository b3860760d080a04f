// SPDX-License-Identifier: MIT
// Two records side by side: what each is ("What is shown", "ZQ0002 at 1-2", "config.json") and
// every field in which they differ, page by page, named as the pages name it; and the same as
// plain text and as JSON for saving.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "configurator/dialogs/review_dialog.h"

namespace orvane {

struct RecordComparison {
    QString left;  // what the left side is
    QString right; // what the right side is
    // Every field that differs, grouped by page: `before` is the left side's value, `after` the
    // right side's.
    std::vector<ReviewChange> differences;
};

// A page heading, then one line per field: its label and both values in aligned columns.
QString ComparisonText(const RecordComparison &comparison);
// {"left": ..., "right": ..., "differences": [{"page", "field", "label", "left", "right"}]}, where
// "field" is the field's name in the record's JSON form.
QByteArray ComparisonJson(const RecordComparison &comparison);

} // namespace orvane
