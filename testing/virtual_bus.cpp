#include "testing/virtual_bus.h"

#include <umockdev.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "testing/usbfs_device.h"
#include "testing/usbfs_node.h"

namespace vchip {
namespace {

std::string hex(const std::vector<uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

std::string port_name(int bus, const std::vector<uint8_t> &ports, size_t depth) {
    std::string name = std::to_string(bus) + "-";
    for (size_t i = 0; i < depth; ++i) {
        if (i > 0)
            name += ".";
        name += std::to_string(ports[i]);
    }
    return name;
}

std::string sys_dir(int bus, const std::vector<uint8_t> &ports, size_t depth) {
    std::string path = "/devices/usb" + std::to_string(bus);
    for (size_t d = 1; d <= depth; ++d)
        path += "/" + port_name(bus, ports, d);
    return path;
}

std::string three_digits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", n);
    return buf;
}

std::string record_text(const device_spec &spec, const std::string &syspath, bool with_node) {
    const std::string node = "bus/usb/" + three_digits(spec.bus) + "/" + three_digits(spec.address);
    std::ostringstream r;
    r << "P: " << syspath << "\n";
    if (with_node)
        r << "N: " << node << "\n";
    r << "E: DEVNAME=/dev/" << node << "\n"
      << "E: DEVTYPE=usb_device\n"
      << "E: SUBSYSTEM=usb\n"
      << "E: BUSNUM=" << three_digits(spec.bus) << "\n"
      << "E: DEVNUM=" << three_digits(spec.address) << "\n"
      << "A: busnum=" << spec.bus << "\n"
      << "A: devnum=" << spec.address << "\n"
      << "A: speed=" << spec.speed_mbps << "\n"
      << "A: bConfigurationValue=" << int(spec.configuration_value) << "\n"
      << "A: bNumConfigurations=1\n"
      << "A: dev=189:" << ((spec.bus - 1) * 128 + spec.address - 1) << "\n"
      << "H: descriptors=" << hex(device_descriptor(spec)) << hex(configuration_descriptor(spec)) << "\n\n";
    return r.str();
}

} // namespace

virtual_bus::virtual_bus() : testbed_(umockdev_testbed_new()) {
    if (testbed_ == nullptr)
        throw std::runtime_error("cannot create the umockdev testbed");
}

virtual_bus::~virtual_bus() {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        devices_.clear();
        nodes_.clear();
    }
    g_object_unref(testbed_);
}

std::string virtual_bus::syspath_of(const device_spec &spec) {
    return "/sys" + sys_dir(spec.bus, spec.ports, spec.ports.size());
}

std::string virtual_bus::devnode_of(const device_spec &spec) {
    return "/dev/bus/usb/" + three_digits(spec.bus) + "/" + three_digits(spec.address);
}

void virtual_bus::announce(const std::string &syspath, const char *action) {
    // Only a process under umockdev's preload can send uevents (a launcher serving a child
    // plugs its chips before the child starts, so there is no one to tell).
    if (umockdev_in_mock_environment())
        umockdev_testbed_uevent(testbed_, syspath.c_str(), action);
}

std::string virtual_bus::root_dir() const {
    gchar *dir = umockdev_testbed_get_root_dir(testbed_);
    std::string s = dir;
    g_free(dir);
    return s;
}

void virtual_bus::ensure_hubs(const device_spec &spec) {
    for (size_t depth = 1; depth < spec.ports.size(); ++depth) {
        const std::string path = sys_dir(spec.bus, spec.ports, depth);
        if (hubs_.count(path) != 0)
            continue;
        device_spec hub;
        hub.device_class = 0x09;
        hub.device_subclass = 0;
        hub.device_protocol = 3;
        hub.vendor_id = 0x1d6b;
        hub.product_id = 0x0003;
        hub.bcd_device = 0x0100;
        hub.bus = spec.bus;
        hub.ports.assign(spec.ports.begin(), spec.ports.begin() + static_cast<std::ptrdiff_t>(depth));
        hub.address = 100 + static_cast<int>(hubs_.size());
        hub.serial.clear();
        alternate_spec alt{0x09, 0, 0, {{0x81, 0x03, 2, 12}}, {}};
        hub.interfaces = {interface_spec{{alt}}};
        GError *error = nullptr;
        if (!umockdev_testbed_add_from_string(testbed_, record_text(hub, path, false).c_str(), &error)) {
            std::fprintf(stderr, "vchip: hub %s: %s\n", path.c_str(), error ? error->message : "?");
            if (error)
                g_error_free(error);
        }
        hubs_[path] = true;
    }
}

std::shared_ptr<virtual_chip> virtual_bus::plug(const device_spec &spec, plug_options options) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ensure_hubs(spec);
    const std::string dir = sys_dir(spec.bus, spec.ports, spec.ports.size());
    const std::string syspath = "/sys" + dir;
    if (devices_.count(syspath) != 0)
        unplug_locked(syspath);
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, record_text(spec, dir, options.openable).c_str(), &error)) {
        std::string message = error ? error->message : "?";
        if (error)
            g_error_free(error);
        throw std::runtime_error("cannot add virtual device: " + message);
    }
    auto chip = std::make_shared<virtual_chip>(spec);
    plugged p{syspath, chip, nullptr};
    auto &node = nodes_[devnode_of(spec)];
    if (!node)
        node = std::make_unique<usbfs_node>(testbed_, devnode_of(spec));
    if (options.openable)
        p.usbfs = std::make_shared<usbfs_device>(chip);
    // Descriptors opened from now on reach this chip; older ones stay with the chip they opened.
    node->serve(p.usbfs);
    std::weak_ptr<virtual_chip> weak = chip;
    chip->set_unplug_handler([this, weak] {
        if (auto c = weak.lock())
            unplug(c);
    });
    if (options.prepare)
        options.prepare(*chip);
    devices_.emplace(syspath, std::move(p));
    announce(syspath, "add");
    return chip;
}

void virtual_bus::unplug(const std::shared_ptr<virtual_chip> &chip) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto &[path, d] : devices_) {
        if (d.chip == chip) {
            unplug_locked(path);
            return;
        }
    }
}

void virtual_bus::set_sysfs_attribute(const std::shared_ptr<virtual_chip> &chip, const std::string &name,
                                      const std::string &value) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto &[path, d] : devices_)
        if (d.chip == chip)
            umockdev_testbed_set_attribute(testbed_, path.c_str(), name.c_str(), value.c_str());
}

void virtual_bus::unplug_all() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    while (!devices_.empty())
        unplug_locked(devices_.begin()->first);
}

void virtual_bus::unplug_locked(const std::string &syspath) {
    auto it = devices_.find(syspath);
    if (it == devices_.end())
        return;
    if (it->second.usbfs)
        it->second.usbfs->disconnect();
    else
        it->second.chip->set_gone();
    announce(syspath, "remove");
    umockdev_testbed_remove_device(testbed_, syspath.c_str());
    // Descriptors still open on the node keep their (gone) chip and see ENODEV; the node
    // itself stays attached until the bus ends.
    auto node = nodes_.find(devnode_of(it->second.chip->spec()));
    if (node != nodes_.end())
        node->second->serve(nullptr);
    devices_.erase(it);
}

} // namespace vchip
