// SPDX-License-Identifier: MIT
#include "configurator/device/change_review.h"

#include <QRegularExpression>
#include <optional>

#include "config_record/buffer_allocation.h"
#include "config_record/control_blocks.h"
#include "config_record/frame_rate.h"
#include "config_record/general_section.h"
#include "config_record/record_checks.h"
#include "config_record/record_diff.h"
#include "config_record/strings.h"

namespace {

const QString kArrow = QStringLiteral(" \u203A ");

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

constexpr Name kGeneralNames[] = {
    {"max_power_hs", "Max Power(HS/FS) (1unit = 2mA)"},
    {"max_power_ss", "Max Power(SuperSpeed) (1unit = 8mA)"},
    {"vendor_id", "Vendor ID"},
    {"product_id", "Product ID"},
    {"device_flags.fifo_clock", "FIFO Clock"},
    {"device_flags.fifo_mode", "FIFO Mode"},
    {"device_flags.power_source", "Bus-powered / Self-powered"},
    {"device_flags.remote_wakeup", "Remote wakeup"},
    {"device_flags.fifo_clock_in_suspend", "Keep Fifo Clock On in Suspend"},
    {"device_flags.power_down_disabled", "Disable Chip Powerdown"},
    {"gpio2_config.interrupt_enabled", "Interrupt Enabled"},
    {"revision", "Revision"},
};

constexpr Name kStringNames[] = {
    {"manufacturer", "Manufacturer"}, {"product", "Description"}, {"serial_number", "Serial Number"}};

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
                    QStringLiteral("%1, %2").arg(tail, group == QLatin1String("read_map")
                                                           ? QStringLiteral("Read")
                                                           : QStringLiteral("Write"))};
        }
        if (group == QLatin1String("camera_controls") || group == QLatin1String("processing_controls")) {
            const QString page = group == QLatin1String("camera_controls")
                                     ? QStringLiteral("Cam Terminal")
                                     : QStringLiteral("Processing Unit");
            return {ChannelPage(channel, QStringLiteral("Controls") + kArrow + page),
                    QStringLiteral("%1 (bmControls, follows Read and Write)").arg(tail)};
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
    if (path == QLatin1String("record_length") || path == QLatin1String("layout"))
        return {General(), QStringLiteral("Record layout"), true};
    if (path.startsWith(QLatin1String("general."))) {
        const QString rest = path.mid(8);
        static const QRegularExpression alloc(QStringLiteral("^(fifo_alloc|burst_alloc)\\[(\\d+)\\]$"));
        const auto match = alloc.match(rest);
        if (match.hasMatch()) {
            const int index = match.captured(2).toInt();
            const QString label = match.captured(1) == QLatin1String("fifo_alloc")
                                      ? QStringLiteral("FIFO Buffer")
                                      : QStringLiteral("Burst Buffer");
            if (index < 4)
                return {ChannelPage(index, QStringLiteral("Channel Settings")), label, true};
            return {General(),
                    QStringLiteral("%1 code %2 (second group, not shown on a page)").arg(label).arg(index)};
        }
        if (const char *label = Lookup(kGeneralNames, rest)) {
            const bool key = rest == QLatin1String("vendor_id") || rest == QLatin1String("product_id");
            return {General(), QString::fromLatin1(label), key};
        }
        static const QRegularExpression gpio(QStringLiteral("^gpio(01|2)_config\\.gpio(\\d)\\.(\\w+)$"));
        const auto pin = gpio.match(rest);
        if (pin.hasMatch())
            return {General(),
                    QStringLiteral("GPIO%1 %2")
                        .arg(pin.captured(2), pin.captured(3).replace(QLatin1Char('_'), QLatin1Char(' ')))};
        return {General(), QStringLiteral("%1 (not shown on a page)").arg(rest)};
    }
    if (path.startsWith(QLatin1String("string_table.")) ||
        path.startsWith(QLatin1String("string_table_copy."))) {
        const bool copy = path.startsWith(QLatin1String("string_table_copy."));
        const QString slot = path.section(QLatin1Char('.'), 1, 1);
        const QString suffix = copy ? QStringLiteral(" (second copy)") : QString();
        static const QRegularExpression channel_name(QStringLiteral("^channel_(\\d)_name$"));
        const auto channel = channel_name.match(slot);
        if (channel.hasMatch())
            return {ChannelPage(channel.captured(1).toInt() - 1, QStringLiteral("Channel Settings")),
                    QStringLiteral("Description") + suffix};
        const char *label = Lookup(kStringNames, slot);
        return {General(), (label != nullptr ? QString::fromLatin1(label) : slot) + suffix,
                slot == QLatin1String("serial_number") && !copy};
    }
    static const QRegularExpression channel(QStringLiteral("^channels\\[(\\d)\\]\\.(.*)$"));
    const auto in_channel = channel.match(path);
    if (in_channel.hasMatch())
        return ChannelPlace(in_channel.captured(1).toInt(), in_channel.captured(2));
    if (path == QLatin1String("aux_config.i2c_speed"))
        return {General(), QStringLiteral("I2C Speed")};
    if (path == QLatin1String("aux_config.interrupt_interval"))
        return {General(), QStringLiteral("Interrupt bInterval")};
    if (path == QLatin1String("i2c_address"))
        return {General(), QStringLiteral("I2C Address")};
    return {General(), QStringLiteral("%1 (not shown on a page)").arg(path)};
}

std::vector<ReviewChange> ReviewChanges(const zq::record::ConfigRecord &before,
                                        const zq::record::ConfigRecord &after) {
    std::vector<ReviewChange> changes;
    for (const zq::record::FieldChange &change : zq::record::DiffRecords(before, after)) {
        const FieldPlace place = PlaceOfPath(change.path);
        changes.push_back({place.page, place.field, ShownValue(change.before, change.path),
                           ShownValue(change.after, change.path), place.key, QString()});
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
