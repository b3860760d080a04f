// SPDX-License-Identifier: MIT
// Descriptions of a virtual USB device and the descriptor bytes they produce, in the form the
// device reports them at the speed it runs at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vchip {

struct endpoint_spec {
    uint8_t address;
    uint8_t attributes;       // 2 bulk, 3 interrupt
    uint16_t max_packet_size; // at SuperSpeed; lower speeds report at most what they allow
    uint8_t interval;
    uint8_t max_burst = 0; // SuperSpeed companion bMaxBurst
};

struct alternate_spec {
    uint8_t interface_class;
    uint8_t interface_subclass;
    uint8_t interface_protocol;
    std::vector<endpoint_spec> endpoints;
    std::vector<uint8_t> extra; // class-specific descriptors that follow the interface descriptor
    // Reported bNumEndpoints; by default the number of endpoints above.
    int reported_endpoint_count = -1;
    std::string name; // iInterface text; none when empty
};

struct interface_spec {
    std::vector<alternate_spec> alternates; // alternate settings 0, 1, ...
};

// An interface association: `count` interfaces from `first_interface` form one function.
struct association_spec {
    uint8_t first_interface;
    uint8_t count;
    uint8_t function_class;
    uint8_t function_subclass;
    uint8_t function_protocol;
    std::string name; // iFunction text; none when empty
};

struct device_spec {
    uint16_t bcd_usb = 0x0320; // at SuperSpeed; at high or full speed the device reports 2.10
    uint8_t device_class = 0xEF;
    uint8_t device_subclass = 0x02;
    uint8_t device_protocol = 0x01;
    uint8_t max_packet_size0 = 9; // at SuperSpeed (2^9 bytes); 64 at high and full speed
    uint16_t vendor_id = 0x1209;
    uint16_t product_id = 0x3124;
    uint16_t bcd_device = 0x0001;
    std::string manufacturer = "Orvane Labs";
    std::string product = "ZQ312 Bridge";
    std::string serial = "ZQ0001";
    std::vector<uint16_t> languages{0x0409}; // the string descriptors' languages
    // Whether sysfs shows the texts (`manufacturer`, `product`, `serial`), as the kernel does
    // when it could read them at enumeration; the device answers for them either way.
    bool strings_in_sysfs = true;
    uint8_t configuration_value = 1;
    uint8_t attributes = 0x80;
    uint8_t max_power = 112; // in the speed's units: 8 mA at SuperSpeed, 2 mA below
    uint8_t hub_ports = 0;   // downstream ports of a hub
    std::vector<association_spec> associations;
    std::vector<interface_spec> interfaces;
    // When not empty, reported as the configuration descriptor instead of one built from
    // `interfaces` (for feeding malformed descriptors).
    std::vector<uint8_t> raw_configuration;

    // Placement on the bus.
    int bus = 1;
    std::vector<uint8_t> ports{1}; // port path from the root hub
    int address = 2;
    int speed_mbps = 5000; // 5000 SuperSpeed, 480 high speed, 12 full speed
};

// A correct ZQ312: the UVC function (video control with its class descriptors, video streaming
// with a bulk video endpoint) joined by an interface association, then the vendor interface
// 0xFF/0x06/0x02 with interrupt IN 0x86 and bulk 0x85 / 0x05.
device_spec zq312_spec();
interface_spec video_control_interface();
interface_spec video_streaming_interface(int alternates = 1);
interface_spec vendor_interface();

// String descriptor indexes used in the device descriptor; interface and function names follow.
inline constexpr uint8_t manufacturer_index = 1;
inline constexpr uint8_t product_index = 2;
inline constexpr uint8_t serial_index = 3;

bool is_super_speed(const device_spec &spec);
// bcdUSB as the device reports it at its speed.
uint16_t reported_bcd_usb(const device_spec &spec);

std::vector<uint8_t> device_descriptor(const device_spec &spec);
std::vector<uint8_t> configuration_descriptor(const device_spec &spec);
// The configuration as it would be at the other speed (high speed: its full-speed form), with
// descriptor type 7; empty at SuperSpeed, which has no other-speed configuration.
std::vector<uint8_t> other_speed_configuration_descriptor(const device_spec &spec);
// Empty at SuperSpeed.
std::vector<uint8_t> device_qualifier_descriptor(const device_spec &spec);
// The binary device object store: USB 2.0 extension and SuperSpeed device capability; empty
// for a device below USB 2.01.
std::vector<uint8_t> bos_descriptor(const device_spec &spec);
// Every text the device has, by string index (index 0 and unused indexes empty).
std::vector<std::string> string_table(const device_spec &spec);
// String descriptor `index` (0 gives the language list); empty when there is none.
std::vector<uint8_t> string_descriptor(const device_spec &spec, uint8_t index);
// The same in language `language`: empty for a language the device does not list (0 is taken
// as the first language, as many devices do).
std::vector<uint8_t> string_descriptor(const device_spec &spec, uint8_t index, uint16_t language);
// The chip's answer to GET_DESCRIPTOR(endpoint, index): the index-th endpoint descriptor of its
// vendor (FIFO) interface followed by its SuperSpeed companion, padded with zeros to 20 bytes;
// empty (a stall) past the last endpoint.
std::vector<uint8_t> endpoint_descriptor_reply(const device_spec &spec, uint8_t index);
// Endpoint descriptors in configuration order.
std::vector<endpoint_spec> all_endpoints(const device_spec &spec);
// wMaxPacketSize of the endpoint at the device's speed.
uint16_t reported_max_packet_size(const device_spec &spec, const endpoint_spec &endpoint);

} // namespace vchip
