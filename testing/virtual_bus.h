// SPDX-License-Identifier: MIT
// A umockdev testbed holding virtual USB devices that the real libusb enumerates, opens and
// transfers with, laid out in sysfs as the kernel lays them out: a host controller and its root
// hub per bus, hubs, chips and their interfaces.  Create the bus before the first libusb call of
// the process (libusb reads the device tree when it starts) and run the process under umockdev's
// preload.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/usb_descriptors.h"
#include "testing/virtual_chip.h"

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace vchip {

class usbfs_device;
class virtual_hub;
class usbfs_node;

struct plug_options {
    bool openable = true; // false: opening the device node fails (a device busy elsewhere)
    // Sets the chip up (record, faults) before the device is announced.
    std::function<void(virtual_chip &)> prepare;
    // The kernel driver bound to each interface, by interface number ("" or missing: none).
    std::vector<std::string> interface_drivers;
};

class virtual_bus {
public:
    virtual_bus();
    ~virtual_bus();
    virtual_bus(const virtual_bus &) = delete;
    virtual_bus &operator=(const virtual_bus &) = delete;

    // Adds the host controller and root hub of `bus` (SuperSpeed for 5000, else high speed)
    // unless it is there.  Plugging a device adds its bus on its own.
    void add_bus(int bus, int speed_mbps);
    // Adds an external hub at `ports` on `bus` (and the hubs above it) unless it is there.
    void add_hub(int bus, const std::vector<uint8_t> &ports, int address, int speed_mbps);
    // Adds a device and announces it (uevent "add").
    std::shared_ptr<virtual_chip> plug(const device_spec &spec, plug_options options = {});
    // Takes the device off the bus: pending transfers end, uevent "remove", sysfs entry gone.
    void unplug(const std::shared_ptr<virtual_chip> &chip);
    void unplug_all();
    // Changes a sysfs attribute of a plugged device (e.g. bConfigurationValue "" makes the
    // device look unconfigured to libusb from then on).
    void set_sysfs_attribute(const std::shared_ptr<virtual_chip> &chip, const std::string &name,
                             const std::string &value);

    // The testbed's root, for serving a child process (UMOCKDEV_DIR).
    std::string root_dir() const;
    UMockdevTestbed *testbed() const { return testbed_; }

    static std::string syspath_of(const device_spec &spec);
    static std::string devnode_of(const device_spec &spec);

private:
    struct plugged {
        std::string syspath;
        std::shared_ptr<virtual_chip> chip;
        std::shared_ptr<usbfs_device> usbfs;
        std::vector<std::string> interfaces; // sysfs paths of its interfaces
    };
    struct hub {
        std::shared_ptr<virtual_hub> model;
        std::shared_ptr<usbfs_device> usbfs;
    };
    // The device node at the described device's address, attached on first use.
    usbfs_node &node_of(const device_spec &spec);
    void add_hub_device(const device_spec &spec);
    void ensure_hubs(const device_spec &spec);
    void add_record(const std::string &text);
    void add_interfaces(const device_spec &spec, const std::vector<std::string> &drivers,
                        std::vector<std::string> *paths);
    void link_driver(const std::string &path, const std::string &bus, const std::string &driver);
    void announce(const std::string &syspath, const char *action);
    void unplug_locked(const std::string &syspath);
    int port_speed(const std::string &hub_path, int port) const;

    // What a chip's unplug handler reaches the bus through: it runs on a thread of its own and
    // may come after the bus is gone, which the destructor marks by clearing `bus`.
    struct unplug_gate {
        std::mutex lock;
        virtual_bus *bus;
    };

    UMockdevTestbed *testbed_;
    std::shared_ptr<unplug_gate> gate_;
    std::recursive_mutex lock_;
    std::map<std::string, plugged> devices_;
    std::map<std::string, hub> hubs_; // by sysfs path, root hubs included
    std::map<int, int> buses_;        // bus number -> root hub speed
    // Device nodes by name; each stays attached until the bus ends.
    std::map<std::string, std::unique_ptr<usbfs_node>> nodes_;
    mutable std::mutex topology_lock_;    // guards occupied_ alone (hubs read it from their handler)
    std::map<std::string, int> occupied_; // device path without "/sys" -> speed
};

} // namespace vchip
