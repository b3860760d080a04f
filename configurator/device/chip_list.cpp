// SPDX-License-Identifier: MIT
#include "configurator/device/chip_list.h"

#include <cstring>
#include <string>

#include "device_access/bus_locations.h"
#include "device_access/chip_claims.h"
#include "device_access/sysfs_chips.h"

namespace orvane {

namespace {

// Builds the chip list from two sources: the library supplies identity, speed and an in-use flag,
// then sysfs adds the place and whether a program holds the vendor interface. ListChips joins them
// by position, so the identities it hands over must stay in the order of the chips.
QString SpeedName(std::uint32_t status_bits) {
    // The fastest speed is tested first, so an entry with both bits set is named SuperSpeed.
    if ((status_bits & ZQ_DEVICE_SUPER_SPEED) != 0)
        return QStringLiteral("SuperSpeed");
    if ((status_bits & ZQ_DEVICE_HIGH_SPEED) != 0)
        return QStringLiteral("high speed");
    return QStringLiteral("full speed");
}

// Whether a program holds the chip at `path`: the kernel names the usbfs driver on its vendor
// interface.
bool ClaimedAt(const std::vector<device_access::sysfs_chip> &places, const std::string &path) {
    for (const device_access::sysfs_chip &chip : places) {
        if (chip.name == path)
            return device_access::vendor_interface_claimed(chip);
    }
    return false;
}

} // namespace

ChipListing ListChips() {
    ChipListing listing;
    std::uint32_t count = 0;
    const ZQ_STATUS status = ZQ_CreateDeviceInfoList(&count);
    if (status != ZQ_SUCCESS) {
        // The failure travels with an empty list, which lets a caller tell it from a bus without
        // chips.
        listing.failure = status;
        return listing;
    }
    std::vector<device_access::listed_identity> identities;
    for (std::uint32_t i = 0; i < count; ++i) {
        ChipEntry chip;
        char serial[ZQ_DEVICE_TEXT_SIZE] = {};
        char product[ZQ_DEVICE_TEXT_SIZE] = {};
        std::uint32_t status_bits = 0;
        if (ZQ_GetDeviceInfoDetail(i, &status_bits, nullptr, &chip.vid_pid, nullptr, serial, product,
                                   nullptr) != ZQ_SUCCESS)
            break; // the list shrank meanwhile
        chip.index = i;
        // strnlen stops at the end of the array, so text that fills it without a terminator is not
        // read past.
        chip.serial = QString::fromLatin1(serial, static_cast<qsizetype>(strnlen(serial, sizeof serial)));
        chip.product = QString::fromLatin1(product, static_cast<qsizetype>(strnlen(product, sizeof product)));
        chip.speed = SpeedName(status_bits);
        chip.in_use = (status_bits & ZQ_DEVICE_IN_USE) != 0;
        // Added in step with listing.chips, so paths[i] below belongs to chips[i]; skipping one of
        // the two would shift every later place.
        identities.push_back({chip.vid_pid, chip.serial.toStdString()});
        listing.chips.push_back(chip);
    }
    const auto paths = device_access::locate_listed_chips(identities);
    const std::vector<device_access::sysfs_chip> places = device_access::sysfs_chips();
    for (std::size_t i = 0; i < listing.chips.size(); ++i) {
        // Without a place the path stays empty and only the library's in-use flag counts.
        if (!paths[i])
            continue;
        const std::string path = device_access::format_usb_path(*paths[i]);
        listing.chips[i].path = QString::fromStdString(path);
        // Either source is enough to mark the chip as in use.
        listing.chips[i].in_use = listing.chips[i].in_use || ClaimedAt(places, path);
    }
    return listing;
}

QString DescribeChip(const QString &serial, const QString &path) {
    if (serial.isEmpty())
        return path.isEmpty() ? QStringLiteral("the chip") : QStringLiteral("the chip at %1").arg(path);
    return path.isEmpty() ? serial : QStringLiteral("%1 at %2").arg(serial, path);
}

} // namespace orvane
