// A umockdev testbed holding virtual USB devices that the real libusb enumerates, opens and
// transfers with.  Create the bus before the first libusb call of the process (libusb reads
// the device tree when it starts) and run the process under umockdev's preload.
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
class usbfs_node;

struct plug_options {
    bool openable = true; // false: opening the device node fails (a device busy elsewhere)
    // Sets the chip up (record, faults) before the device is announced.
    std::function<void(virtual_chip &)> prepare;
};

class virtual_bus {
public:
    virtual_bus();
    ~virtual_bus();
    virtual_bus(const virtual_bus &) = delete;
    virtual_bus &operator=(const virtual_bus &) = delete;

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
    };
    void ensure_hubs(const device_spec &spec);
    void announce(const std::string &syspath, const char *action);
    void unplug_locked(const std::string &syspath);

    UMockdevTestbed *testbed_;
    std::recursive_mutex lock_;
    std::map<std::string, plugged> devices_;
    std::map<std::string, bool> hubs_;
    // Device nodes by name; each stays attached until the bus ends.
    std::map<std::string, std::unique_ptr<usbfs_node>> nodes_;
};

} // namespace vchip
