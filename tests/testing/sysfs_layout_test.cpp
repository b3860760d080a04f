// SPDX-License-Identifier: MIT
// The virtual bus in sysfs as the kernel lays it out, read the way lsusb, usb-devices, udev and
// the tools read it: the host controller, the root hub, hubs, the chip, its interfaces and
// endpoints, each with its attributes.
#include <libusb.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/library/virtual_chip_fixture.h"
#include "device_access/access_hint.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct attribute_case {
    const char *path; // below /sys/bus/usb/devices
    const char *value;
};

class SysfsLayout : public zqtest::VirtualChipTest {};

TEST_F(SysfsLayout, DeviceInterfacesAndRootHubCarryTheKernelsAttributes) {
    plug_chip(1);
    const attribute_case cases[] = {
        {"1-1/bDeviceClass", "ef\n"},
        {"1-1/bDeviceSubClass", "02\n"},
        {"1-1/bDeviceProtocol", "01\n"},
        {"1-1/bcdDevice", "0001\n"},
        {"1-1/idVendor", "1209\n"},
        {"1-1/idProduct", "3124\n"},
        {"1-1/manufacturer", "Orvane Labs\n"},
        {"1-1/product", "ZQ312 Bridge\n"},
        {"1-1/serial", "ZQ0001\n"},
        {"1-1/bNumInterfaces", " 3\n"},
        {"1-1/bConfigurationValue", "1\n"},
        {"1-1/bMaxPower", "896mA\n"},
        {"1-1/busnum", "1\n"},
        {"1-1/devnum", "2\n"},
        {"1-1/devpath", "1\n"},
        {"1-1/speed", "5000\n"},
        {"1-1/version", " 3.20\n"},
        {"1-1/maxchild", "0\n"},
        {"1-1/ep_00/type", "Control\n"},
        {"1-1:1.0/bInterfaceClass", "0e\n"},
        {"1-1:1.0/bInterfaceSubClass", "01\n"},
        {"1-1:1.0/interface", "ZQ312 Video Control\n"},
        {"1-1:1.1/ep_81/type", "Bulk\n"},
        {"1-1:1.2/bInterfaceNumber", "02\n"},
        {"1-1:1.2/bInterfaceClass", "ff\n"},
        {"1-1:1.2/bInterfaceSubClass", "06\n"},
        {"1-1:1.2/bInterfaceProtocol", "02\n"},
        {"1-1:1.2/bNumEndpoints", "03\n"},
        {"1-1:1.2/modalias", "usb:v1209p3124d0001dcEFdsc02dp01icFFisc06ip02in02\n"},
        {"1-1:1.2/ep_86/interval", "1ms\n"},
        {"1-1:1.2/ep_85/wMaxPacketSize", "0400\n"},
        {"1-1:1.2/ep_05/direction", "out\n"},
        {"usb1/idVendor", "1d6b\n"},
        {"usb1/idProduct", "0003\n"},
        {"usb1/bDeviceClass", "09\n"},
        {"usb1/devnum", "1\n"},
        {"usb1/maxchild", "15\n"},
        {"usb1/serial", "0000:00:14.0\n"},
        {"1-0:1.0/bInterfaceClass", "09\n"},
    };
    for (const attribute_case &c : cases)
        EXPECT_EQ(read_text(std::string("/sys/bus/usb/devices/") + c.path), c.value) << c.path;
    // The drivers as the kernel binds them: usb for devices, hub for the root hub's interface,
    // none for the chip's interfaces; the root hub hangs below its xHCI controller.
    EXPECT_EQ(fs::read_symlink("/sys/bus/usb/devices/1-1/driver").filename(), "usb");
    EXPECT_EQ(fs::read_symlink("/sys/bus/usb/devices/1-0:1.0/driver").filename(), "hub");
    EXPECT_FALSE(fs::exists(fs::symlink_status("/sys/bus/usb/devices/1-1:1.2/driver")));
    const fs::path root_hub = fs::canonical("/sys/bus/usb/devices/usb1");
    EXPECT_EQ(root_hub.parent_path().filename(), "0000:00:14.0");
    EXPECT_EQ(fs::read_symlink(root_hub.parent_path() / "driver").filename(), "xhci_hcd");
}

TEST_F(SysfsLayout, UnplugTakesTheInterfacesWithTheDevice) {
    auto chip = plug_chip(1);
    ASSERT_TRUE(fs::exists("/sys/bus/usb/devices/1-1:1.2/bInterfaceClass"));
    bus->unplug(chip);
    for (const char *gone : {"1-1", "1-1:1.0", "1-1:1.1", "1-1:1.2"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(std::string("/sys/bus/usb/devices/") + gone))) << gone;
    EXPECT_TRUE(fs::exists("/sys/bus/usb/devices/usb1/idVendor")) << "the root hub stays";
}

// A chip that cannot be opened is found by its class codes and bcdDevice in sysfs, and the
// hint names its device node.
TEST_F(SysfsLayout, AccessHintFindsAChipThatCannotBeOpened) {
    vchip::plug_options busy;
    busy.openable = false;
    plug(zqtest::chip_at_port(2), busy);
    const auto chips = device_access::find_inaccessible_chips();
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0].device_node, "/dev/bus/usb/001/003");
    EXPECT_EQ(chips[0].sysfs_dir, "/sys/bus/usb/devices/1-2");
}

// Hubs answer lsusb's hub requests: the root hub and an external hub each report which of their
// ports has a device.
TEST_F(SysfsLayout, HubsReportTheirPortsAndWhatIsConnected) {
    auto behind = zqtest::chip_at_port(1);
    behind.ports = {1, 3};
    behind.address = 9;
    plug(behind);
    EXPECT_EQ(read_text("/sys/bus/usb/devices/1-1/maxchild"), "7\n");
    EXPECT_EQ(read_text("/sys/bus/usb/devices/1-1.3/devpath"), "1.3\n");
    libusb_context *context = nullptr;
    ASSERT_EQ(libusb_init(&context), 0);
    struct hub_case {
        uint16_t vendor, product;
        int connected_port;
        int ports;
    };
    for (const hub_case &h : {hub_case{0x1d6b, 0x0003, 1, 15}, hub_case{0x1209, 0x0001, 3, 7}}) {
        libusb_device_handle *hub = libusb_open_device_with_vid_pid(context, h.vendor, h.product);
        ASSERT_NE(hub, nullptr) << std::hex << h.product;
        uint8_t descriptor[16] = {};
        ASSERT_GE(libusb_control_transfer(hub, 0xA0, LIBUSB_REQUEST_GET_DESCRIPTOR, 0x2A00, 0, descriptor,
                                          sizeof descriptor, 1000),
                  3);
        EXPECT_EQ(descriptor[2], h.ports);
        for (int port = 1; port <= h.ports; ++port) {
            uint8_t status[4] = {};
            ASSERT_EQ(libusb_control_transfer(hub, 0xA3, LIBUSB_REQUEST_GET_STATUS, 0,
                                              static_cast<uint16_t>(port), status, 4, 1000),
                      4);
            EXPECT_EQ(status[0] & 1, port == h.connected_port ? 1 : 0) << "port " << port;
        }
        libusb_close(hub);
    }
    libusb_exit(context);
}

} // namespace
