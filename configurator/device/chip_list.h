// SPDX-License-Identifier: MIT
// The ZQ312 chips on the bus as the chip picker shows them: serial number, place on the bus,
// speed and whether a program holds the chip. The list comes from the zq312 library (which
// recognises the chips) and the chips' places from sysfs; listing asks the chips for nothing
// but the strings of chips the library has not seen before.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "zq312.h"

namespace orvane {

struct ChipEntry {
    std::uint32_t index = 0; // position in the library's list when it was listed
    QString serial;          // as the chip enumerated
    QString product;
    QString path;  // "1-2.3"; empty when sysfs does not tell it apart
    QString speed; // "SuperSpeed", "high speed", "full speed"
    bool in_use = false;
    std::uint32_t vid_pid = 0;
    friend bool operator==(const ChipEntry &, const ChipEntry &) = default;
};

struct ChipListing {
    std::vector<ChipEntry> chips;
    std::optional<ZQ_STATUS> failure; // the library could not list
};

ChipListing ListChips();

// "ZQ0001 at 1-2", "ZQ0001" when the place is unknown, "the chip at 1-2" without a serial.
QString DescribeChip(const QString &serial, const QString &path);
inline QString DescribeChip(const ChipEntry &chip) {
    return DescribeChip(chip.serial, chip.path);
}

} // namespace orvane
