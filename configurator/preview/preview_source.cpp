// SPDX-License-Identifier: MIT
#include "configurator/preview/preview_source.h"

#include <QFile>

#include <stdexcept>

#include "config_record/frame_tables.h"

namespace orvane {

namespace {

// Collects the usable rows of a record's frame table for the speed at which the chip is connected.
// The speed comes from the device's sysfs file in Mbit/s: 5000 gives kSuper, 480 kHigh and 12
// kFull, while a missing or unreadable number counts as kSuper.
zq::record::Speed SpeedOf(const QString &device_dir) {
    QFile file(device_dir + QStringLiteral("/speed"));
    if (!file.open(QIODevice::ReadOnly))
        return zq::record::Speed::kSuper;
    const int mbps = QString::fromLatin1(file.readAll()).trimmed().toInt();
    if (mbps >= 5000 || mbps == 0)
        return zq::record::Speed::kSuper;
    return mbps >= 480 ? zq::record::Speed::kHigh : zq::record::Speed::kFull;
}

} // namespace

PreviewSource PreviewSourceFor(const zq::record::ConfigRecord &record, const QString &chip,
                               const QString &usb_path, const QString &devices_dir) {
    PreviewSource source{chip, usb_path, {}};
    const zq::record::Speed speed = SpeedOf(devices_dir + QLatin1Char('/') + usb_path);
    // The table's length is not asked for: GetFrameRow throws past the last row, which ends the
    // loop.
    for (int row = 0;; ++row) {
        zq::record::FrameRow frame;
        try {
            frame = zq::record::GetFrameRow(record, 0, speed, row);
        } catch (const std::out_of_range &) {
            break; // past the table's last row
        }
        // Rows with a zero field are skipped, but the others keep their record index, so the list
        // may run 0, 2.
        if (frame.width != 0 && frame.height != 0 && frame.frame_interval != 0)
            source.rows.push_back({row, frame.width, frame.height, frame.frame_interval});
    }
    return source;
}

} // namespace orvane
