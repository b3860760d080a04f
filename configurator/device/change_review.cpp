// SPDX-License-Identifier: MIT
#include "configurator/device/change_review.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <optional>

#include "config_record/buffer_allocation.h"
#include "config_record/control_blocks.h"
#include "config_record/field_catalogue.h"
#include "config_record/frame_rate.h"
#include "config_record/general_section.h"
#include "config_record/record_checks.h"
#include "config_record/record_diff.h"
#include "config_record/strings.h"

namespace {

const QString kArrow = QStringLiteral(" \u203A ");

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString General() {
    return QStringLiteral("General Config");
}
QString ChannelPage(int channel, const QString &page) {
    return QStringLiteral("FIFO Channel %1").arg(channel + 1) + kArrow + page;
}

struct Name {
    const char *key;
    const char *label;
};

constexpr Name kFormatNames[] = {{"fourcc", "FCC"},
                                 {"bits_per_pixel", "Bits Per Pixel"},
                                 {"color_primaries", "Color Primaries"},
                                 {"transfer_characteristics", "Transfer Characteristics"},
                                 {"matrix_coefficients", "Matrix Coefficients"}};

constexpr Name kRowNames[] = {{"width", "Resolution(width)"},
                              {"height", "Resolution(height)"},
                              {"pixel_clock", "Pixel Clock"},
                              {"frame_interval", "FPS"}};

constexpr Name kSpeedPages[] = {
    {"full_speed", "FS Frame Info"}, {"high_speed", "HS Frame Info"}, {"super_speed", "SS Frame Info"}};

// Range fields: the settings page and the row label, per lane where the field has two.
struct RangeName {
    const char *key;
    bool camera;
    const char *label;
    const char *second_lane_label;
};
constexpr RangeName kRangeNames[] = {
    {"exposure_abs", true, "Exposure Time (Absolute)", nullptr},
    {"focus_abs", true, "Focus (Absolute)", nullptr},
    {"iris_abs", true, "Iris (Absolute)", nullptr},
    {"zoom_abs", true, "Objective Focal Length", nullptr},
    {"pan_tilt_abs", true, "Pan (Absolute)", "Tilt (Absolute)"},
    {"roll_abs", true, "Roll (Absolute)", nullptr},
    {"backlight", false, "Backlight Compensation", nullptr},
    {"brightness", false, "Brightness", nullptr},
    {"contrast", false, "Contrast", nullptr},
    {"gain", false, "Gain", nullptr},
    {"hue", false, "Hue", nullptr},
    {"saturation", false, "Saturation", nullptr},
    {"sharpness", false, "Sharpness", nullptr},
    {"gamma", false, "Gamma", nullptr},
    {"wb_temperature", false, "White Balance Temperature", nullptr},
    {"wb_component", false, "White Balance Blue", "White Balance Red"},
    {"digital_multiplier", false, "Multiplier Step", nullptr},
    {"digital_multiplier_limit", false, "Multiplier Limit", nullptr},
};

constexpr Name kRangeItems[] = {
    {"default", "Default"}, {"resolution", "Steps"}, {"minimum", "Min"}, {"maximum", "Max"}};

template <std::size_t N>
const char *Lookup(const Name (&names)[N], const QString &key) {
    for (const Name &name : names) {
        if (key == QLatin1String(name.key))
            return name.label;
    }
    return nullptr;
}

// The map bits of the camera terminal: 0 to 14 (bit 4 is never set); the rest are the
// processing unit's.
bool IsCameraMapBit(const QString &name) {
    for (int bit = 0; bit < 15; ++bit) {
        const std::string_view text = zq::record::MapBitName(bit);
        if (name == QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
            return true;
    }
    return false;
}

QString BitLabel(const QString &name) {
    const std::string text = name.toStdString();
    const std::string_view label = zq::record::ControlBitLabel(text);
    return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

FieldPlace ChannelPlace(int channel, const QString &rest) {
    const QStringList parts = rest.split(QLatin1Char('.'));
    if (parts.size() >= 3 && parts[0] == QLatin1String("frames")) {
        const char *page = Lookup(kSpeedPages, parts[1]);
        const QString where =
            ChannelPage(channel, QStringLiteral("Controls") + kArrow +
                                     QString::fromLatin1(page != nullptr ? page : "frames"));
        if (parts[2] == QLatin1String("format") && parts.size() >= 4) {
            const char *label = Lookup(kFormatNames, parts[3]);
            return {where, label != nullptr ? QString::fromLatin1(label) : parts[3]};
        }
        static const QRegularExpression row_pattern(QStringLiteral("^rows\\[(\\d+)\\]$"));
        const auto row = row_pattern.match(parts[2]);
        if (row.hasMatch() && parts.size() >= 4) {
            const char *label = Lookup(kRowNames, parts[3]);
            return {where, QStringLiteral("%1, row %2")
                               .arg(label != nullptr ? QString::fromLatin1(label) : parts[3])
                               .arg(row.captured(1).toInt() + 1)};
        }
        return {where, rest};
    }
    if (parts.size() >= 2 && parts[0] == QLatin1String("controls")) {
        const QString &group = parts[1];
        const QString tail = parts.mid(2).join(QLatin1Char('.'));
        if (group == QLatin1String("read_map") || group == QLatin1String("write_map")) {
            const QString page =
                IsCameraMapBit(tail) ? QStringLiteral("Cam Terminal") : QStringLiteral("Processing Unit");
            return {ChannelPage(channel, QStringLiteral("Controls") + kArrow + page),
                    QStringLiteral("%1, %2").arg(BitLabel(tail), group == QLatin1String("read_map")
                                                                     ? QStringLiteral("Read")
                                                                     : QStringLiteral("Write"))};
        }
        if (group == QLatin1String("camera_controls") || group == QLatin1String("processing_controls")) {
            const QString page = group == QLatin1String("camera_controls")
                                     ? QStringLiteral("Cam Terminal")
                                     : QStringLiteral("Processing Unit");
            return {ChannelPage(channel, QStringLiteral("Controls") + kArrow + page),
                    QStringLiteral("%1 (bmControls, follows Read and Write)").arg(BitLabel(tail))};
        }
        if (group == QLatin1String("video_standards"))
            return {
                ChannelPage(channel, QStringLiteral("Controls") + kArrow + QStringLiteral("Video Standards")),
                tail};
        if (group == QLatin1String("power_line_frequency"))
            return {ChannelPage(channel, QStringLiteral("Processing Unit config")),
                    QStringLiteral("Power Line Frequency")};
        for (const RangeName &range : kRangeNames) {
            if (group != QLatin1String(range.key))
                continue;
            const QString page = range.camera ? QStringLiteral("Camera Settings Config")
                                              : QStringLiteral("Processing Unit config");
            QString label = QString::fromLatin1(range.label);
            QStringList items = parts.mid(2);
            if (range.second_lane_label != nullptr && !items.isEmpty()) {
                if (items.front() == QLatin1String("tilt") || items.front() == QLatin1String("red"))
                    label = QString::fromLatin1(range.second_lane_label);
                items.removeFirst();
            }
            const char *item = items.isEmpty() ? nullptr : Lookup(kRangeItems, items.front());
            return {ChannelPage(channel, page),
                    item != nullptr ? QStringLiteral("%1, %2").arg(label, QLatin1String(item)) : label};
        }
        return {ChannelPage(channel, QStringLiteral("Controls")),
                QStringLiteral("%1 (not shown on a page)")
                    .arg(tail.isEmpty() ? group : group + QLatin1Char('.') + tail)};
    }
    return {ChannelPage(channel, QStringLiteral("Controls")), rest};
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
    if (path.size() >= 15 && path.compare(path.size() - 15, 15, ".frame_interval") == 0) {
        bool ok = false;
        const qulonglong interval = text.toULongLong(&ok);
        if (ok) {
            if (interval == 0)
                return QStringLiteral("(none)");
            return QStringLiteral("%1 (interval %2)")
                .arg(QString::fromStdString(zq::record::FrameRateText(static_cast<std::uint32_t>(interval))))
                .arg(interval);
        }
    }
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

QString Hex4(unsigned value) {
    return QString::asprintf("0x%04X", value);
}

} // namespace

FieldPlace PlaceOfPath(const std::string &path_text) {
    const QString path = QString::fromStdString(path_text);
    static const QRegularExpression channel(QStringLiteral("^channels\\[(\\d)\\]\\.(.*)$"));
    const auto in_channel = channel.match(path);
    if (in_channel.hasMatch())
        return ChannelPlace(in_channel.captured(1).toInt(), in_channel.captured(2));
    const zq::record::CatalogueField *field = zq::record::FindCatalogueField(path_text);
    if (field == nullptr)
        return {General(), QStringLiteral("%1 (not catalogued)").arg(path)};
    const QString label = Text(field->label);
    // The first four buffer codes are the channels'; the others are a second group.
    static const QRegularExpression alloc(QStringLiteral("^general\\.(fifo|burst)_alloc\\[(\\d+)\\]$"));
    const auto code = alloc.match(path);
    if (code.hasMatch()) {
        const int index = code.captured(2).toInt();
        if (index < zq::record::kChannelCount)
            return {ChannelPage(index, QStringLiteral("Channel Settings")), label, true};
        return {General(),
                QStringLiteral("%1 code %2 (second group, kept as read, on no page)").arg(label).arg(index)};
    }
    if (field->page.empty())
        return {General(), QStringLiteral("%1 (kept as read, on no page)").arg(label)};
    return {Text(field->page), label, field->key};
}

namespace {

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
    FieldPlace place;
    int first = -1;
    int last = -1;
    bool added = true;
    QStringList held; // the rows that hold something
};

} // namespace

std::vector<ReviewChange> ReviewChanges(const zq::record::ConfigRecord &before,
                                        const zq::record::ConfigRecord &after) {
    static const QRegularExpression row_path(
        QStringLiteral("^(channels\\[\\d\\]\\.frames\\.\\w+)\\.rows\\[(\\d+)\\]$"));
    std::vector<ReviewChange> changes;
    std::vector<std::pair<QString, RowSpan>> spans; // in record order, by frame table
    for (const zq::record::FieldChange &change : zq::record::DiffRecords(before, after)) {
        if (change.path == "record_length")
            continue; // said with the layout
        if (change.path == "layout") {
            changes.push_back({General(), QStringLiteral("Record layout"), LayoutValue(before),
                               LayoutValue(after), true, QString()});
            continue;
        }
        const auto row = row_path.match(QString::fromStdString(change.path));
        if (row.hasMatch() && (!change.before || !change.after)) {
            const QString table = row.captured(1);
            auto it =
                std::find_if(spans.begin(), spans.end(), [&](const auto &s) { return s.first == table; });
            if (it == spans.end()) {
                RowSpan span;
                span.place = PlaceOfPath(table.toStdString() + ".rows[0].width");
                span.added = !change.before;
                spans.emplace_back(table, span);
                it = spans.end() - 1;
                changes.push_back({QString(), table, QString(), QString(), false, QString()}); // filled below
            }
            const int index = row.captured(2).toInt();
            RowSpan &span = it->second;
            span.first = span.first < 0 ? index : std::min(span.first, index);
            span.last = std::max(span.last, index);
            const std::string &json = change.after ? *change.after : *change.before;
            const QJsonObject value = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
            if (!RowIsEmpty(value))
                span.held << QStringLiteral("row %1: %2").arg(index + 1).arg(RowText(value));
            continue;
        }
        const FieldPlace place = PlaceOfPath(change.path);
        changes.push_back({place.page, place.field, ShownValue(change.before, change.path),
                           ShownValue(change.after, change.path), place.key, QString()});
    }
    // The same empty rows in every frame table: one line for all of them.
    const bool alike = spans.size() > 1 && std::all_of(spans.begin(), spans.end(), [&](const auto &s) {
                           const RowSpan &first = spans.front().second;
                           return s.second.held.isEmpty() && s.second.first == first.first &&
                                  s.second.last == first.last && s.second.added == first.added;
                       });
    if (alike) {
        const RowSpan &span = spans.front().second;
        bool placed = false;
        std::vector<ReviewChange> kept;
        for (ReviewChange &change : changes) {
            if (!change.page.isEmpty()) {
                kept.push_back(change);
            } else if (!placed) {
                placed = true;
                kept.push_back(
                    {QStringLiteral("FIFO Channel pages"),
                     QStringLiteral("Frame tables, rows %1 to %2").arg(span.first + 1).arg(span.last + 1),
                     span.added ? QStringLiteral("(not in this layout)") : QStringLiteral("empty"),
                     span.added ? QStringLiteral("added, empty, in all %1 frame tables").arg(spans.size())
                                : QStringLiteral("dropped from all %1 frame tables").arg(spans.size()),
                     false, QString()});
            }
        }
        changes = std::move(kept);
    }
    for (ReviewChange &change : changes) {
        if (!change.page.isEmpty())
            continue;
        const auto it =
            std::find_if(spans.begin(), spans.end(), [&](const auto &s) { return s.first == change.field; });
        const RowSpan &span = it->second;
        const QString rows = span.first == span.last
                                 ? QStringLiteral("Row %1").arg(span.first + 1)
                                 : QStringLiteral("Rows %1 to %2").arg(span.first + 1).arg(span.last + 1);
        const QString what =
            span.held.isEmpty() ? QStringLiteral("empty") : span.held.join(QStringLiteral("; "));
        change.page = span.place.page;
        change.field = rows;
        change.before = span.added ? QStringLiteral("(not in this layout)") : what;
        change.after = span.added ? (span.held.isEmpty() ? QStringLiteral("added, empty")
                                                         : QStringLiteral("added: ") + what)
                                  : QStringLiteral("(not in this layout: dropped)");
    }
    // Grouped by page, in the order each page first appears.
    std::vector<ReviewChange> grouped;
    std::vector<bool> taken(changes.size(), false);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (taken[i])
            continue;
        for (std::size_t j = i; j < changes.size(); ++j) {
            if (!taken[j] && changes[j].page == changes[i].page) {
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
    if (serial_before != serial_after)
        callouts << QStringLiteral("Serial number: \"%1\" becomes \"%2\".").arg(serial_before, serial_after);
    if (VendorId(before) != VendorId(after))
        callouts
            << QStringLiteral("Vendor ID: %1 becomes %2.").arg(Hex4(VendorId(before)), Hex4(VendorId(after)));
    if (ProductId(before) != ProductId(after))
        callouts << QStringLiteral("Product ID: %1 becomes %2.")
                        .arg(Hex4(ProductId(before)), Hex4(ProductId(after)));
    if (before.record_length() != after.record_length()) {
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
