// SPDX-License-Identifier: MIT
// What the preview shows the video of: the chip a record was read from (its place on the bus)
// and the rows of the record's frame table that the chip's camera takes its sizes and rates from
// (channel 1's, for the speed the chip runs at).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "config_record/record.h"

namespace orvane {

struct RecordFrameRow {
    int row = 0; // 0-based, as the table holds it
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t interval = 0; // 100 ns units
};

struct PreviewSource {
    QString chip;     // "ZQ0001 at 1-2"
    QString usb_path; // "1-2"
    std::vector<RecordFrameRow> rows;
};

// The source for `record` read from the chip at `usb_path`; the speed comes from the device's
// sysfs directory below `devices_dir` (SuperSpeed when it cannot be read).  Empty rows are left
// out.
PreviewSource PreviewSourceFor(const zq::record::ConfigRecord &record, const QString &chip,
                               const QString &usb_path,
                               const QString &devices_dir = QStringLiteral("/sys/bus/usb/devices"));

} // namespace orvane
