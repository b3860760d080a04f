// SPDX-License-Identifier: MIT
#include "device_access/chip_claims.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace device_access {
namespace {

// Walks the interface directories of one device in sysfs and answers yes at the first whose class
// reads ff and whose driver link ends in usbfs; a class file that cannot be read gives an empty
// line and so matches nothing.
std::string first_line(const std::filesystem::path &file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

bool vendor_interface_claimed(const sysfs_chip &chip) {
    std::error_code error;
    // Interfaces are the directories "<name>:<configuration>.<interface>" below the device.
    for (const auto &entry : std::filesystem::directory_iterator(chip.dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(chip.name + ":", 0) != 0)
            continue;
        if (first_line(entry.path() / "bInterfaceClass") != "ff")
            continue;
        // An interface without a driver has no link; the failure lands in this code and means not
        // claimed.
        std::error_code link_error;
        const auto driver = std::filesystem::read_symlink(entry.path() / "driver", link_error);
        if (!link_error && driver.filename() == "usbfs")
            return true;
    }
    return false;
}

} // namespace device_access
