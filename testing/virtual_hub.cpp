// SPDX-License-Identifier: MIT
#include "testing/virtual_hub.h"

#include <cerrno>

namespace vchip {
namespace {

// Emulates a USB hub that answers control requests out of a device_spec. The two spec builders
// supply the identity of a root or an external hub, and control() sorts each request: class
// requests are answered here, everything else goes to the standard-request state with the same
// spec. Port status is worked out on demand through the port_speed callback, so no port state is
// kept. The gone flag, guarded by the lock, ends the conversation: once it is set, control() and
// bulk_in() reply with -ESHUTDOWN.
constexpr uint8_t class_hub = 0x09;
constexpr uint8_t dt_hub = 0x29, dt_superspeed_hub = 0x2A;
constexpr uint8_t get_status = 0, clear_feature = 1, set_feature = 3, get_descriptor = 6, set_hub_depth = 12;

// usbfs reports a stalled endpoint as -EPIPE, so a refused request looks to the host like a real
// hub's stall.
reply stall() {
    return reply{-EPIPE, {}, true};
}

// One interface with the status-change endpoint (a bit for the hub and one a port).
interface_spec hub_interface() {
    // The 15-port root hub needs 16 change bits, which is 2 bytes and fits the 4-byte packet.
    alternate_spec alt{class_hub, 0, 0, {{0x81, 0x03, 4, 12}}, {}};
    return interface_spec{{alt}};
}

} // namespace

device_spec root_hub_spec(int bus, int speed_mbps, const std::string &controller) {
    device_spec s;
    const bool super = speed_mbps >= 5000;
    s.bcd_usb = super ? 0x0300 : 0x0200;
    s.device_class = class_hub;
    s.device_subclass = 0;
    s.device_protocol = super ? 3 : 1;
    s.max_packet_size0 = 9;
    s.vendor_id = 0x1d6b;
    s.product_id = super ? 0x0003 : 0x0002;
    s.bcd_device = 0x0601;
    s.manufacturer = "Linux 6.1.0 xhci-hcd";
    s.product = "xHCI Host Controller";
    s.serial = controller;
    // Bit 6 marks the hub self-powered and bit 5 remote wakeup; bit 7 must be set. Self-powered
    // agrees with the zero max_power below.
    s.attributes = 0xE0;
    s.max_power = 0;
    s.hub_ports = root_hub_ports;
    s.interfaces = {hub_interface()};
    s.bus = bus;
    // A root hub sits on no port, so its port path is empty.
    s.ports.clear();
    s.address = 1;
    s.speed_mbps = speed_mbps;
    return s;
}

device_spec external_hub_spec(int bus, const std::vector<uint8_t> &ports, int address, int speed_mbps) {
    device_spec s;
    const bool super = speed_mbps >= 5000;
    // 0x0210 rather than 0x0200 tells the host that a USB 2 device has a BOS descriptor to read.
    s.bcd_usb = super ? 0x0300 : 0x0210;
    s.device_class = class_hub;
    s.device_subclass = 0;
    s.device_protocol = super ? 3 : 1;
    s.vendor_id = 0x1209;
    s.product_id = 0x0001;
    s.bcd_device = 0x0100;
    s.manufacturer = "zq312-virtual";
    s.product = super ? "Virtual SuperSpeed Hub" : "Virtual High-Speed Hub";
    s.serial.clear();
    s.attributes = 0xE0;
    s.max_power = 0;
    s.hub_ports = external_hub_ports;
    s.interfaces = {hub_interface()};
    s.bus = bus;
    s.ports = ports;
    s.address = address;
    s.speed_mbps = speed_mbps;
    return s;
}

// standard_ is built from the member spec_, not from the parameter, which has been moved from by
// then. This relies on spec_ being declared before standard_ in the class.
virtual_hub::virtual_hub(device_spec spec, std::function<int(int)> port_speed)
    : spec_(std::move(spec)), port_speed_(std::move(port_speed)), standard_(spec_) {}

reply virtual_hub::control(const setup_packet &setup, const std::vector<uint8_t> &out_data) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (gone_)
        return reply{-ESHUTDOWN, {}, true};
    // Bits 5 and 6 of the request type select the class: 0xA0 and 0x23 both give 0x20, while a
    // standard 0x80 gives 0.
    if ((setup.request_type & 0x60) == 0x20)
        return hub_request(setup);
    return standard_.answer(spec_, setup, out_data, {});
}

std::vector<uint8_t> virtual_hub::hub_descriptor() const {
    // Individual port power switching and over-current protection.
    if (is_super_speed(spec_))
        return {12,
                dt_superspeed_hub,
                spec_.hub_ports,
                0x09,
                0x00,
                10 /*bPwrOn2PwrGood*/,
                0 /*bHubContrCurrent*/,
                0 /*bHubHdrDecLat*/,
                0,
                0 /*wHubDelay*/,
                0,
                0 /*DeviceRemovable*/};
    // DeviceRemovable and PortPwrCtrlMask: one bit a port after bit 0, in whole bytes.
    const auto bitmap_bytes = static_cast<size_t>((spec_.hub_ports + 1 + 7) / 8);
    // With 15 ports each bitmap takes (15 + 1 + 7) / 8 = 2 bytes and the length is 11; with 7
    // ports it takes 1 byte and the length is 9.
    std::vector<uint8_t> d{
        static_cast<uint8_t>(7 + 2 * bitmap_bytes), dt_hub, spec_.hub_ports, 0x09, 0x00, 50, 100};
    d.insert(d.end(), bitmap_bytes, 0x00);
    d.insert(d.end(), bitmap_bytes, 0xFF);
    return d;
}

std::vector<uint8_t> virtual_hub::port_status(int port) const {
    // Without a callback every port reads as empty. For a status request the callback runs with
    // the hub's lock held, so any lock it takes comes after this one.
    const int speed = port_speed_ ? port_speed_(port) : 0;
    uint16_t status = 0;
    if (is_super_speed(spec_)) {
        // Power (bit 9); connected and enabled in U0, or nothing there in Rx.Detect.
        status = speed > 0 ? 0x0203 : 0x02A0;
    } else {
        // Power (bit 8); connected and enabled, bit 10 when the device runs at high speed.
        status = speed > 0 ? static_cast<uint16_t>(0x0103 | (speed >= 480 ? 0x0400 : 0)) : 0x0100;
    }
    // Status goes out low byte first, followed by a change word that stays zero. A 480 Mbit/s
    // device on a USB 2 hub gives 0x0503, sent as 03 05 00 00.
    return {static_cast<uint8_t>(status & 0xFF), static_cast<uint8_t>(status >> 8), 0, 0};
}

reply virtual_hub::hub_request(const setup_packet &setup) {
    const int recipient = setup.request_type & 0x1F;
    const int port = setup.index & 0xFF;
    const bool valid_port = port >= 1 && port <= spec_.hub_ports;
    switch (setup.request) {
    case get_descriptor: {
        const uint8_t type = setup.value >> 8;
        if (setup.request_type != 0xA0 || (type != dt_hub && type != dt_superspeed_hub))
            return stall();
        std::vector<uint8_t> d = hub_descriptor();
        // Only ever shortens: a host asking for 4 bytes gets the first 4, including the full
        // length in byte 0.
        d.resize(std::min<size_t>(d.size(), setup.length));
        return reply{0, d, true};
    }
    case get_status:
        if (setup.request_type == 0xA0)
            return reply{0, {0, 0, 0, 0}, true};
        if (setup.request_type == 0xA3 && valid_port)
            return reply{0, port_status(port), true};
        return stall();
    case clear_feature:
    case set_feature:
        // Accepted without storing anything, so setting or clearing a feature leaves the next port
        // status unchanged. Recipient 0 is the hub itself, 3 a port.
        if (recipient == 0 || (recipient == 3 && valid_port))
            return reply{};
        return stall();
    case set_hub_depth:
        return setup.request_type == 0x20 ? reply{} : stall();
    default:
        return stall();
    }
}

reply virtual_hub::bulk_out(uint8_t, const std::vector<uint8_t> &) {
    return reply{-EPIPE, {}, true};
}

std::optional<reply> virtual_hub::bulk_in(uint8_t, size_t) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (gone_)
        return reply{-ESHUTDOWN, {}, true};
    // An empty optional means no data yet, unlike a reply, which would complete the transfer.
    return std::nullopt; // no port changes to report
}

bool virtual_hub::claim_allowed(int interface) const {
    return interface == 0;
}

bool virtual_hub::select_alternate(int interface, int alternate) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return standard_.select_alternate(spec_, interface, alternate);
}

bool virtual_hub::gone() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return gone_;
}

// There is no way back: nothing in the class clears the flag again.
void virtual_hub::set_gone() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    gone_ = true;
}

} // namespace vchip
