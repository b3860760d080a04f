// SPDX-License-Identifier: MIT
#include "device_access/sysfs_chips.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace device_access {
namespace {

// Reads USB devices out of sysfs, where each device is a directory and each attribute a small text
// file. sysfs_chips walks the root and keeps the directories whose class codes and release match,
// while sysfs_identity_of goes straight to one named directory. Both use the same reader, which
// tells a file that cannot be opened (nullopt) from an empty one (an empty string). The serial
// number keeps that difference; the other fields turn both into an empty string.
std::optional<std::string> read_attribute(const std::string &dir, const char *name) {
    std::ifstream in(dir + "/" + name);
    if (!in)
        return std::nullopt;
    std::string value;
    std::getline(in, value);
    return value;
}

std::string attribute_or_empty(const std::string &dir, const char *name) {
    return read_attribute(dir, name).value_or("");
}

bool looks_like_zq312(const std::string &dir) {
    // Compared as text in the form the kernel prints, lowercase hex without a prefix, so "EF" or
    // "0xef" would not match.
    return attribute_or_empty(dir, "bDeviceClass") == "ef" &&
           attribute_or_empty(dir, "bDeviceSubClass") == "02" &&
           attribute_or_empty(dir, "bDeviceProtocol") == "01" &&
           attribute_or_empty(dir, "bcdDevice") == "0001";
}

} // namespace

std::optional<sysfs_identity> sysfs_identity_of(const std::string &name, const std::string &sysfs_root) {
    // The name becomes one path component; a slash or a leading dot could lead out of the root.
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos)
        return std::nullopt;
    const std::string dir = sysfs_root + "/" + name;
    auto vendor = read_attribute(dir, "idVendor");
    if (!vendor)
        return std::nullopt;
    sysfs_identity identity;
    identity.vendor_id = std::move(*vendor);
    identity.product_id = attribute_or_empty(dir, "idProduct");
    identity.serial = read_attribute(dir, "serial");
    return identity;
}

std::vector<sysfs_chip> sysfs_chips(const std::string &sysfs_root) {
    std::vector<sysfs_chip> found;
    DIR *d = opendir(sysfs_root.c_str());
    if (d == nullptr)
        return found;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || name.find(':') != std::string::npos)
            continue; // interfaces are named bus-port:config.interface
        const std::string dir = sysfs_root + "/" + name;
        if (!looks_like_zq312(dir))
            continue;
        sysfs_chip chip;
        chip.dir = dir;
        chip.name = name;
        // atoi gives 0 for an attribute that is absent or not a number.
        chip.bus = std::atoi(attribute_or_empty(dir, "busnum").c_str());
        chip.address = std::atoi(attribute_or_empty(dir, "devnum").c_str());
        chip.vendor_id = attribute_or_empty(dir, "idVendor");
        chip.product_id = attribute_or_empty(dir, "idProduct");
        chip.serial = read_attribute(dir, "serial");
        found.push_back(std::move(chip));
    }
    closedir(d);
    return found;
}

std::string device_node(int bus, int address) {
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, address);
    return node;
}

} // namespace device_access
