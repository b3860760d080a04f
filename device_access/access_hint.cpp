// SPDX-License-Identifier: MIT
#include "device_access/access_hint.h"

#include <unistd.h>

#include "device_access/sysfs_chips.h"

namespace device_access {

// Finds ZQ312 chips whose device node this process cannot read and write, and turns them into
// advice on udev rules. find_inaccessible_chips gathers paths and ids from sysfs; access_hint
// works from those results alone, without looking at the system again.
std::vector<inaccessible_chip> find_inaccessible_chips(const std::string &sysfs_root) {
    std::vector<inaccessible_chip> found;
    for (const sysfs_chip &chip : sysfs_chips(sysfs_root)) {
        const std::string node = device_node(chip.bus, chip.address);
        // Any failure counts, a missing node as well as a denied one. access() tests the real user
        // id, not the effective one.
        if (access(node.c_str(), R_OK | W_OK) != 0)
            found.push_back({chip.dir, node, chip.vendor_id, chip.product_id});
    }
    return found;
}

// An empty list gives an empty string.
std::string access_hint(const std::vector<inaccessible_chip> &chips) {
    std::string text;
    for (const auto &chip : chips) {
        text += "no permission to open " + chip.device_node + " (a ZQ312 at " + chip.sysfs_dir + ", ids " +
                chip.vendor_id + ":" + chip.product_id + "): ";
        // The ids are compared as text, so they must keep the four-digit form sysfs uses. Both
        // have to match; otherwise the chip's own ids are written into a local rule.
        if (chip.vendor_id == "1209" && chip.product_id == "3124")
            text += "the udev rule 70-zq312.rules gives access: install the zq312-tools package (it puts the "
                    "rule in /lib/udev/rules.d) or copy packaging/70-zq312.rules into /etc/udev/rules.d, run "
                    "'udevadm control --reload' and plug the chip in again";
        else
            text += "the packaged rule 70-zq312.rules covers ids 1209:3124 only; add a local rule for this "
                    "board, "
                    "/etc/udev/rules.d/70-zq312-local.rules: SUBSYSTEM==\"usb\", ATTR{idVendor}==\"" +
                    chip.vendor_id + "\", ATTR{idProduct}==\"" + chip.product_id +
                    "\", TAG+=\"uaccess\"; then run 'udevadm control --reload' and plug the chip in again";
        text += " (on a machine without a local seat, see the README's device access section)\n";
    }
    return text;
}

} // namespace device_access
