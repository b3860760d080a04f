// SPDX-License-Identifier: MIT
// Which chip a record came from: its serial number as it enumerated, its place on the bus, and the
// serial number the record itself holds (what the chip shows once it enumerates again after a
// write that changed it). A chip on the bus is that chip when it sits at the same place and shows
// either serial number; without a known place, the serial number alone decides.
#pragma once

#include <QString>
#include <cstdint>

#include "configurator/device/chip_list.h"

namespace orvane {

struct ChipIdentity {
    QString serial;
    QString path;
    QString record_serial;

    bool Matches(const ChipEntry &chip) const {
        const bool serial_matches =
            chip.serial == serial || (!record_serial.isEmpty() && chip.serial == record_serial);
        if (!path.isEmpty() && !chip.path.isEmpty())
            return chip.path == path && serial_matches;
        return serial_matches;
    }
    QString Describe() const { return DescribeChip(serial, path); }
};

} // namespace orvane
