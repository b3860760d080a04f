// SPDX-License-Identifier: MIT
#include "configurator/device/change_review.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <optional>

#include "config_record/buffer_allocation.h"
#include "config_record/field_catalogue.h"
#include "config_record/frame_rate.h"
#include "config_record/general_section.h"
#include "config_record/record_checks.h"
#include "config_record/record_diff.h"
#include "config_record/strings.h"

namespace orvane {

namespace {

// Turns the diff of two records into review lines, and separately into a few sentences on chosen
// values. ReviewChanges makes one pass over DiffRecords: ordinary fields become finished lines at
// once, while frame rows that only one side has are gathered per table in a RowSpan, with a
// placeholder line whose empty page marks it as unfinished. The placeholders are then filled in,
// or merged into one line when all spans are alike, and the lines are finally grouped by page.
// KeyCallouts does not use the diff; it compares the two records directly.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Lines are grouped by comparing page names as text, so the layout line and uncatalogued paths
// take the name from here to land in one group.
QString General() {
    return QStringLiteral("General Config");
}

// A value of the JSON form as the pages show it.
QString ShownValue(const std::optional<std::string> &json, const std::string &path) {
    if (!json)
        return QStringLiteral("(not in this layout)");
    QString text = QString::fromStdString(*json);
    if (text == QLatin1String("true"))
        return QStringLiteral("on");
    if (text == QLatin1String("false"))
        return QStringLiteral("off");
    // The length is tested first because size() - 15 would wrap around for a shorter path and
    // compare() would throw.
    if (path.size() >= 15 && path.compare(path.size() - 15, 15, ".frame_interval") == 0) {
        bool ok = false;
        const qulonglong interval = text.toULongLong(&ok);
        if (ok) {
            // Zero stands for no rate and is kept away from FrameRateText, as in RowText.
            if (interval == 0)
                return QStringLiteral("(none)");
            return QStringLiteral("%1 (interval %2)")
                .arg(QString::fromStdString(zq::record::FrameRateText(static_cast<std::uint32_t>(interval))))
                .arg(interval);
        }
    }
    // Comes after the on/off tests on purpose: a string value "true" still has its JSON quotes
    // there and is shown as true, not as on. Only the outer quotes go; escapes inside stay as JSON
    // writes them.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// Pads to at least four digits, so 0x1F gives 0x001F; a larger value is not cut.
QString Hex4(unsigned value) {
    return QString::asprintf("0x%04X", value);
}

struct Place {
    QString page;
    QString field;
    bool key = false;
};

// Where the field at `path` of the record's JSON form is shown.
Place PlaceOf(const std::string &path) {
    const auto place = zq::record::PlaceOfField(path);
    // A path the catalogue does not know still gets a line, under its raw path, so the change
    // stays visible in the review.
    if (!place)
        return {General(), QStringLiteral("%1 (not catalogued)").arg(QString::fromStdString(path))};
    return {QString::fromStdString(place->page), QString::fromStdString(place->label), place->key};
}

QString LayoutValue(const zq::record::ConfigRecord &record) {
    return QStringLiteral("%1 bytes (%2)")
        .arg(record.record_length())
        .arg(record.layout() == zq::record::Layout::kCurrent ? QStringLiteral("current layout")
                                                             : QStringLiteral("legacy layout"));
}

// A frame row of the JSON form as the frame table shows it: "640 × 480, 24000000 Hz, 30 fps".
bool RowIsEmpty(const QJsonObject &row) {
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (it.value().toDouble() != 0)
            return false;
    }
    return true;
}

QString RowText(const QJsonObject &row) {
    const auto interval = static_cast<std::uint32_t>(row.value(QLatin1String("frame_interval")).toDouble());
    return QStringLiteral("%1 \u00D7 %2, %3 Hz, %4 fps")
        .arg(row.value(QLatin1String("width")).toInteger())
        .arg(row.value(QLatin1String("height")).toInteger())
        .arg(row.value(QLatin1String("pixel_clock")).toInteger())
        .arg(interval == 0 ? QStringLiteral("no")
                           : QString::fromStdString(zq::record::FrameRateText(interval)));
}

// The frame rows only one of the two layouts has, one line per frame table: which rows come or
// go, and what they hold (new rows are usually empty).
struct RowSpan {
    QString page;
    // Zero-based and inclusive; -1 until the first row is entered. One is added only when the rows
    // are put into words.
    int first = -1;
    int last = -1;
    bool added = true;
    QStringList held; // the rows that hold something
};

} // namespace

std::vector<ReviewChange> ReviewChanges(const zq::record::ConfigRecord &before,
                                        const zq::record::ConfigRecord &after) {
    std::vector<ReviewChange> changes;
    // The table name is the link between a span and its placeholder line, which carries the same
    // name in its field.
    std::vector<std::pair<QString, RowSpan>> spans; // in record order, by frame table
    for (const zq::record::FieldChange &change : zq::record::DiffRecords(before, after)) {
        if (change.path == "record_length")
            continue; // said with the layout
        if (change.path == "layout") {
            // Built from the records rather than from the change's own values, because the line
            // also has to show the length.
            changes.push_back({General(), QStringLiteral("Record layout"), LayoutValue(before),
                               LayoutValue(after), true, QString(), QStringLiteral("layout")});
            continue;
        }
        const auto row = zq::record::FrameRowOfPath(change.path);
        // A row that both records have falls through and is listed like any other field.
        if (row && (!change.before || !change.after)) {
            const QString table = Text(row->table);
            auto it =
                std::find_if(spans.begin(), spans.end(), [&](const auto &s) { return s.first == table; });
            if (it == spans.end()) {
                RowSpan span;
                span.page = PlaceOf(change.path).page;
                span.added = !change.before;
                spans.emplace_back(table, span);
                // emplace_back may reallocate the vector, which invalidates the iterator from the
                // search.
                it = spans.end() - 1;
                // Pushed when the table first appears, so its line keeps that position in record
                // order however many rows follow.
                changes.push_back(
                    {QString(), table, QString(), QString(), false, QString(), table}); // filled below
            }
            const int index = row->row;
            RowSpan &span = it->second;
            // Rows 4, 5 and 6 take first from -1 to 4, where it stays, and last from -1 to 6; the
            // line later reads "Rows 5 to 7".
            span.first = span.first < 0 ? index : std::min(span.first, index);
            span.last = std::max(span.last, index);
            // One side is missing here, so the row's content comes from the other.
            const std::string &json = change.after ? *change.after : *change.before;
            const QJsonObject value = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
            if (!RowIsEmpty(value))
                span.held << QStringLiteral("row %1: %2").arg(index + 1).arg(RowText(value));
            continue;
        }
        const Place place = PlaceOf(change.path);
        changes.push_back({place.page, place.field, ShownValue(change.before, change.path),
                           ShownValue(change.after, change.path), place.key, QString(),
                           QString::fromStdString(change.path)});
    }
    // The same empty rows in every frame table: one line for all of them.
    const bool alike = spans.size() > 1 && std::all_of(spans.begin(), spans.end(), [&](const auto &s) {
                           const RowSpan &first = spans.front().second;
                           return s.second.held.isEmpty() && s.second.first == first.first &&
                                  s.second.last == first.last && s.second.added == first.added;
                       });
    // Needs at least two tables with the same first and last row, the same direction and no
    // content. A single table that differs, or holds something, gives every table its own line.
    if (alike) {
        const RowSpan &span = spans.front().second;
        QStringList tables;
        for (const auto &table : spans)
            tables << table.first;
        bool placed = false;
        std::vector<ReviewChange> kept;
        for (ReviewChange &change : changes) {
            if (!change.page.isEmpty()) {
                kept.push_back(change);
            } else if (!placed) {
                // The first placeholder becomes the common line; later ones match neither branch
                // and are left out. No empty page remains, so the filling loop below then has
                // nothing to do.
                placed = true;
                // With first 4 and last 5 added in three tables, this reads "Frame tables, rows 5
                // to 6" and "added, empty, in all 3 frame tables".
                kept.push_back(
                    {QStringLiteral("FIFO Channel pages"),
                     QStringLiteral("Frame tables, rows %1 to %2").arg(span.first + 1).arg(span.last + 1),
                     span.added ? QStringLiteral("(not in this layout)") : QStringLiteral("empty"),
                     span.added ? QStringLiteral("added, empty, in all %1 frame tables").arg(spans.size())
                                : QStringLiteral("dropped from all %1 frame tables").arg(spans.size()),
                     false, QString(), tables.join(QStringLiteral(", "))});
            }
        }
        changes = std::move(kept);
    }
    for (ReviewChange &change : changes) {
        if (!change.page.isEmpty())
            continue;
        // Relies on an empty page occurring only on placeholders: each was pushed together with
        // its span, so the search succeeds and the result can be dereferenced. It has to run
        // before the field is overwritten with the row text.
        const auto it =
            std::find_if(spans.begin(), spans.end(), [&](const auto &s) { return s.first == change.field; });
        const RowSpan &span = it->second;
        const QString rows = span.first == span.last
                                 ? QStringLiteral("Row %1").arg(span.first + 1)
                                 : QStringLiteral("Rows %1 to %2").arg(span.first + 1).arg(span.last + 1);
        const QString what =
            span.held.isEmpty() ? QStringLiteral("empty") : span.held.join(QStringLiteral("; "));
        change.page = span.page;
        change.field = rows;
        // What dropped rows held goes on the before side, so the reader sees which content the
        // write loses.
        change.before = span.added ? QStringLiteral("(not in this layout)") : what;
        change.after = span.added ? (span.held.isEmpty() ? QStringLiteral("added, empty")
                                                         : QStringLiteral("added: ") + what)
                                  : QStringLiteral("(not in this layout: dropped)");
    }
    // Grouped by page, in the order each page first appears.
    std::vector<ReviewChange> grouped;
    std::vector<bool> taken(changes.size(), false);
    // Each line not yet taken opens a group and pulls in the later lines of its page, in their
    // existing order: pages A, B, A, C come out as A, A, B, C. Sorting by name would lose the
    // order of first appearance.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (taken[i])
            continue;
        for (std::size_t j = i; j < changes.size(); ++j) {
            if (!taken[j] && changes[j].page == changes[i].page) {
                // Copied, not moved: the page of line i is still compared for every later j.
                grouped.push_back(changes[j]);
                taken[j] = true;
            }
        }
    }
    return grouped;
}

QStringList KeyCallouts(const zq::record::ConfigRecord &before, const zq::record::ConfigRecord &after) {
    using namespace zq::record;
    QStringList callouts;
    const QString serial_before =
        QString::fromStdString(GetStringDescriptorUtf8(before, StringSlot::kSerialNumber));
    const QString serial_after =
        QString::fromStdString(GetStringDescriptorUtf8(after, StringSlot::kSerialNumber));
    // The two-argument arg() replaces both markers in one pass, so a serial number that itself
    // contains "%2" is left intact.
    if (serial_before != serial_after)
        callouts << QStringLiteral("Serial number: \"%1\" becomes \"%2\".").arg(serial_before, serial_after);
    if (VendorId(before) != VendorId(after))
        callouts
            << QStringLiteral("Vendor ID: %1 becomes %2.").arg(Hex4(VendorId(before)), Hex4(VendorId(after)));
    if (ProductId(before) != ProductId(after))
        callouts << QStringLiteral("Product ID: %1 becomes %2.")
                        .arg(Hex4(ProductId(before)), Hex4(ProductId(after)));
    if (before.record_length() != after.record_length()) {
        // section() drops the description's text up to the first ", " and keeps the rest; a
        // description without that separator would leave the brackets empty.
        callouts
            << QStringLiteral(
                   "Layout: the chip holds a %1-byte record (%2); a %3-byte record (%4) is written.")
                   .arg(before.record_length())
                   .arg(QString::fromStdString(LayoutDescription(before)).section(QStringLiteral(", "), 1))
                   .arg(after.record_length())
                   .arg(QString::fromStdString(LayoutDescription(after)).section(QStringLiteral(", "), 1));
    }
    if (ChannelCount(before) != ChannelCount(after))
        callouts
            << QStringLiteral("Channels: %1 become %2.").arg(ChannelCount(before)).arg(ChannelCount(after));
    return callouts;
}

} // namespace orvane
