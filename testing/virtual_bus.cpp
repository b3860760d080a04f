// SPDX-License-Identifier: MIT
#include "testing/virtual_bus.h"

#include <umockdev.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "testing/sysfs_layout.h"
#include "testing/usbfs_device.h"
#include "testing/virtual_hub.h"
#include "testing/usbfs_node.h"

namespace vchip {

// Keeps a mock USB tree in a umockdev testbed: controllers, hubs and chips, each with sysfs
// records and a device node. Plugging a chip first creates the bus and hubs it hangs from, then
// connects the chip to its node, then publishes the records; unplugging detaches the chip and
// takes the records away. The device, hub and node maps are guarded by a recursive lock, because
// the public methods call one another. Port occupancy has its own lock, since hubs read it through
// a callback. A gate shared with the chips' unplug handlers tells them whether the bus still
// exists.
virtual_bus::virtual_bus() : testbed_(umockdev_testbed_new()), gate_(std::make_shared<unplug_gate>()) {
    gate_->bus = this;
    if (testbed_ == nullptr)
        throw std::runtime_error("cannot create the umockdev testbed");
    // The drivers the kernel would have registered, for the "driver" links to point at.
    const std::string root = root_dir();
    std::error_code ignored;
    for (const char *driver : {"bus/usb/drivers/usb", "bus/usb/drivers/hub", "bus/usb/drivers/uvcvideo",
                               "bus/usb/drivers/usbfs", "bus/pci/drivers/xhci_hcd"})
        std::filesystem::create_directories(root + "/sys/" + driver, ignored);
}

virtual_bus::~virtual_bus() {
    {
        // The handlers hold the gate by shared pointer, so it outlives the bus; one that runs
        // later finds a null bus and does nothing.
        std::lock_guard<std::mutex> gate(gate_->lock); // waits for an unplug handler that runs now
        gate_->bus = nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        devices_.clear();
        hubs_.clear();
        nodes_.clear();
    }
    // Released last, because the nodes cleared above were built on this testbed.
    g_object_unref(testbed_);
}

std::string virtual_bus::syspath_of(const device_spec &spec) {
    return "/sys" + device_path(spec.bus, spec.ports);
}

std::string virtual_bus::devnode_of(const device_spec &spec) {
    return device_node(spec.bus, spec.address);
}

void virtual_bus::announce(const std::string &syspath, const char *action) {
    // Only a process under umockdev's preload can send uevents.
    if (umockdev_in_mock_environment())
        umockdev_testbed_uevent(testbed_, syspath.c_str(), action);
}

std::string virtual_bus::root_dir() const {
    gchar *dir = umockdev_testbed_get_root_dir(testbed_);
    std::string s = dir;
    g_free(dir);
    return s;
}

void virtual_bus::add_record(const std::string &text) {
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, text.c_str(), &error)) {
        // Copied before the error is freed, since the text belongs to the error.
        const std::string message = error ? error->message : "?";
        if (error)
            g_error_free(error);
        throw std::runtime_error("cannot add virtual device: " + message);
    }
}

void virtual_bus::link_driver(const std::string &path, const std::string &bus, const std::string &driver) {
    umockdev_testbed_set_attribute_link(testbed_, ("/sys" + path).c_str(), "driver",
                                        driver_link_target(path, bus, driver).c_str());
}

// When `paths` is given it receives the interface syspaths in the order they were added, which
// unplug_locked later walks backwards. Hubs pass null because they are never unplugged one by one.
void virtual_bus::add_interfaces(const device_spec &spec, const std::vector<std::string> &drivers,
                                 std::vector<std::string> *paths) {
    for (const interface_entry &e : usb_interface_entries(spec, drivers)) {
        add_record(e.record);
        if (!e.driver.empty())
            link_driver(e.path, "usb", e.driver);
        if (paths)
            paths->push_back("/sys" + e.path);
    }
}

// Finds the speed of whatever is plugged directly into one port of a hub, or 0 for an empty port.
// It takes only topology_lock_, so a hub can be answered while another thread is inside a longer
// operation under lock_.
int virtual_bus::port_speed(const std::string &hub_path, int port) const {
    std::lock_guard<std::mutex> guard(topology_lock_);
    for (const auto &[path, speed] : occupied_) {
        const auto slash = path.rfind('/');
        // Only direct children pass: the part before the last slash must equal the hub's path, so
        // a device behind a further hub is skipped.
        if (path.compare(0, slash, hub_path) != 0 || slash != hub_path.size())
            continue;
        const std::string name = path.substr(slash + 1);
        // The port is the number after the last separator: 3 for "1-2.3", 2 for "1-2". Comparing
        // the whole suffix keeps port 1 from matching port 11.
        const auto separator = name.find_last_of("-.");
        if (separator != std::string::npos && name.substr(separator + 1) == std::to_string(port))
            return speed;
    }
    return 0;
}

// Creates the node on first use and keeps it until the bus is destroyed, so a device plugged again
// at the same bus and address gets the same node. The caller holds lock_.
usbfs_node &virtual_bus::node_of(const device_spec &spec) {
    auto &node = nodes_[devnode_of(spec)];
    if (!node)
        node = std::make_unique<usbfs_node>(testbed_, devnode_of(spec));
    return *node;
}

void virtual_bus::add_hub_device(const device_spec &spec) {
    const std::string path = device_path(spec.bus, spec.ports);
    auto model =
        std::make_shared<virtual_hub>(spec, [this, path](int port) { return port_speed(path, port); });
    hub h{model, std::make_shared<usbfs_device>(model)};
    // The node answers before the record makes the hub visible, the same order plug() keeps.
    node_of(spec).serve(h.usbfs);
    add_record(usb_device_record(spec, true));
    link_driver(path, "usb", "usb");
    add_interfaces(spec, {"hub"}, nullptr);
    hubs_.emplace("/sys" + path, std::move(h));
    std::lock_guard<std::mutex> guard(topology_lock_);
    // A root hub has no port path and sits in nobody's port, so it is not entered as occupying
    // one.
    if (!spec.ports.empty())
        occupied_[path] = spec.speed_mbps;
}

// The first call for a bus fixes its speed; later calls return early even if they ask for another.
// Speeds are reduced to two classes: 10000 becomes 5000, and 12 becomes 480.
void virtual_bus::add_bus(int bus, int speed_mbps) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (buses_.count(bus) != 0)
        return;
    const int speed = speed_mbps >= 5000 ? 5000 : 480;
    buses_[bus] = speed;
    add_record(controller_record(bus));
    link_driver(controller_path(bus), "pci", "xhci_hcd");
    add_hub_device(root_hub_spec(bus, speed, controller_name(bus)));
}

void virtual_bus::add_hub(int bus, const std::vector<uint8_t> &ports, int address, int speed_mbps) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    add_bus(bus, speed_mbps);
    device_spec spec = external_hub_spec(bus, ports, address, speed_mbps >= 5000 ? 5000 : 480);
    ensure_hubs(spec);
    // If a hub already stands at this path it stays as it is, and the address and speed passed in
    // are not used.
    if (hubs_.count(syspath_of(spec)) == 0)
        add_hub_device(spec);
}

// Hubs above the device that are not there yet, each at an address of its own above 100.
void virtual_bus::ensure_hubs(const device_spec &spec) {
    // Walks from the root outwards so that a parent exists before its child. For ports {2, 3, 1}
    // it adds {2} and then {2, 3}; the full path is left to the caller.
    for (size_t depth = 1; depth < spec.ports.size(); ++depth) {
        const std::vector<uint8_t> ports(spec.ports.begin(),
                                         spec.ports.begin() + static_cast<std::ptrdiff_t>(depth));
        if (hubs_.count("/sys" + device_path(spec.bus, ports)) != 0)
            continue;
        // hubs_ also counts root hubs, so with a single bus and no other hub the first address is
        // 101. Each hub added raises the next number.
        add_hub_device(external_hub_spec(spec.bus, ports, 100 + static_cast<int>(hubs_.size()),
                                         spec.speed_mbps >= 5000 ? 5000 : 480));
    }
}

// Puts a new chip at the path in `spec`, creating the bus and hubs above it as needed. A device
// already at that path is unplugged first, and the returned chip is the handle that unplug() and
// set_sysfs_attribute() look for.
std::shared_ptr<virtual_chip> virtual_bus::plug(const device_spec &spec, plug_options options) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    add_bus(spec.bus, spec.speed_mbps);
    ensure_hubs(spec);
    const std::string path = device_path(spec.bus, spec.ports);
    const std::string syspath = "/sys" + path;
    if (devices_.count(syspath) != 0)
        unplug_locked(syspath);
    // The chip answers (usbfs attached, record prepared) before its sysfs entry and device node
    // appear: a program that polls the bus must never open a node nobody answers on.
    auto chip = std::make_shared<virtual_chip>(spec);
    plugged p{syspath, chip, nullptr, {}};
    usbfs_node &node = node_of(spec);
    if (options.openable)
        p.usbfs = std::make_shared<usbfs_device>(chip);
    // Descriptors opened from now on reach this chip; older ones stay with the chip they opened.
    node.serve(p.usbfs);
    // The handler is kept by the chip itself, so a shared pointer in it would form a cycle and the
    // chip would never be freed.
    std::weak_ptr<virtual_chip> weak = chip;
    chip->set_unplug_handler([gate = gate_, weak] {
        // Held throughout the unplug, so the destructor cannot tear the bus down halfway through
        // it.
        std::lock_guard<std::mutex> open(gate->lock);
        if (auto c = weak.lock(); c && gate->bus)
            gate->bus->unplug(c);
    });
    // Runs with lock_ held and before any record exists, so the chip's setup is complete when
    // programs first see it.
    if (options.prepare)
        options.prepare(*chip);
    add_record(usb_device_record(spec, options.openable));
    link_driver(path, "usb", "usb");
    add_interfaces(spec, options.interface_drivers, &p.interfaces);
    devices_.emplace(syspath, std::move(p));
    {
        std::lock_guard<std::mutex> topology(topology_lock_);
        occupied_[path] = spec.speed_mbps;
    }
    // Comes last, so that whoever reacts to the event finds the records, links and occupancy in
    // place.
    announce(syspath, "add");
    return chip;
}

void virtual_bus::unplug(const std::shared_ptr<virtual_chip> &chip) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto &[path, d] : devices_) {
        if (d.chip == chip) {
            // Erases the entry that `path` and `d` refer to, so the loop must end here. A chip
            // that is not plugged in matches nothing and is ignored.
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
    // Each pass erases the first entry, so begin() has to be read afresh.
    while (!devices_.empty())
        unplug_locked(devices_.begin()->first);
}

// The caller must hold lock_. An unknown path is a no-op.
void virtual_bus::unplug_locked(const std::string &syspath) {
    auto it = devices_.find(syspath);
    if (it == devices_.end())
        return;
    // Without a usbfs side, as for a device plugged as not openable, the chip has to be marked
    // gone directly.
    if (it->second.usbfs)
        it->second.usbfs->disconnect();
    else
        it->second.chip->set_gone();
    {
        std::lock_guard<std::mutex> topology(topology_lock_);
        // occupied_ is keyed without the leading "/sys", hence the four characters dropped.
        occupied_.erase(syspath.substr(4));
    }
    announce(syspath, "remove");
    // The interfaces go first, as the kernel removes them before their device.
    for (auto i = it->second.interfaces.rbegin(); i != it->second.interfaces.rend(); ++i)
        umockdev_testbed_remove_device(testbed_, i->c_str());
    umockdev_testbed_remove_device(testbed_, syspath.c_str());
    // Descriptors still open on the node keep their (gone) chip and see ENODEV; the node
    // itself stays attached until the bus ends.
    auto node = nodes_.find(devnode_of(it->second.chip->spec()));
    if (node != nodes_.end())
        node->second->serve(nullptr);
    // Must stay last: `syspath` may refer to this entry's own key, as it does when called from
    // unplug() or unplug_all(), and dies with it.
    devices_.erase(it);
}

} // namespace vchip
