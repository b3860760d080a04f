/*
 * Finds USB devices that look like a ZQ312 but whose device node the current user cannot read and
 * write, and explains how to gain access. Everything is read from sysfs text attributes, so
 * identifying a chip does not require opening it. The scan turns each matching directory into a
 * node path and keeps the entry when the permission check fails. The resulting list feeds the text
 * builder, which picks its advice by the recorded ids.
 */
#include "tools/access_hint.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace zqtools {
namespace {

// A file that cannot be opened yields an empty string, which matches none of the expected values.
// getline drops the trailing newline, so results compare directly with plain literals.
std::string read_attribute(const std::string &dir, const char *name) {
    std::ifstream in(dir + "/" + name);
    std::string value;
    std::getline(in, value);
    return value;
}

bool looks_like_zq312(const std::string &dir) {
    return read_attribute(dir, "bDeviceClass") == "ef" && read_attribute(dir, "bDeviceSubClass") == "02" &&
           read_attribute(dir, "bDeviceProtocol") == "01" && read_attribute(dir, "bcdDevice") == "0001";
}

} // namespace

std::vector<inaccessible_chip> find_inaccessible_chips(const std::string &sysfs_root) {
    std::vector<inaccessible_chip> found;
    DIR *d = opendir(sysfs_root.c_str());
    // An unreadable or absent root gives an empty list, the same result as finding no blocked
    // chip.
    if (d == nullptr)
        return found;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || name.find(':') != std::string::npos)
            continue; // interfaces are named bus-port:config.interface
        const std::string dir = sysfs_root + "/" + name;
        if (!looks_like_zq312(dir))
            continue;
        const int bus = std::atoi(read_attribute(dir, "busnum").c_str());
        const int dev = std::atoi(read_attribute(dir, "devnum").c_str());
        char node[64];
        // Numbers are padded to three digits as in the node names: bus 1, device 7 gives
        // /dev/bus/usb/001/007.
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, dev);
        if (access(node, R_OK | W_OK) != 0)
            found.push_back({dir, node, read_attribute(dir, "idVendor"), read_attribute(dir, "idProduct")});
    }
    closedir(d);
    return found;
}

std::string access_hint(const std::vector<inaccessible_chip> &chips) {
    std::string text;
    for (const auto &chip : chips) {
        text += "no permission to open " + chip.device_node + " (a ZQ312 at " + chip.sysfs_dir + ", ids " +
                chip.vendor_id + ":" + chip.product_id + "): ";
        // Ids are compared as text because sysfs prints them as four hex digits without a prefix.
        if (chip.vendor_id == "1209" && chip.product_id == "3124")
            text += "install the udev rule 70-zq312.rules into /etc/udev/rules.d (the zq312-tools package puts it "
                    "where udev reads it), run 'udevadm control --reload' and plug the chip in again";
        else
            text += "the packaged rule 70-zq312.rules covers ids 1209:3124 only; add a local rule for this board, "
                    "/etc/udev/rules.d/70-zq312-local.rules: SUBSYSTEM==\"usb\", ATTR{idVendor}==\"" +
                    chip.vendor_id + "\", ATTR{idProduct}==\"" + chip.product_id +
                    "\", TAG+=\"uaccess\"; then run 'udevadm control --reload' and plug the chip in again";
        text += " (on a machine without a local seat, see the README's device access section)\n";
    }
    return text;
}

} // namespace zqtools
