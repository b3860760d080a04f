#include "tools/access_hint.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace zqtools {
namespace {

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
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, dev);
        if (access(node, R_OK | W_OK) != 0)
            found.push_back({dir, node});
    }
    closedir(d);
    return found;
}

std::string access_hint(const std::vector<inaccessible_chip> &chips) {
    std::string text;
    for (const auto &chip : chips) {
        text += "no permission to open " + chip.device_node + " (a ZQ312 at " + chip.sysfs_dir +
                "): install the udev rule 70-zq312.rules into /etc/udev/rules.d (it ships in "
                "/usr/lib/udev/rules.d with the package), run 'udevadm control --reload' and plug the "
                "device in again\n";
    }
    return text;
}

} // namespace zqtools
