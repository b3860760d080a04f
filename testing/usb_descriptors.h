// Descriptions of a virtual USB device and the descriptor bytes they produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vchip {

struct endpoint_spec {
    uint8_t address;
    uint8_t attributes;       // 2 bulk, 3 interrupt
    uint16_t max_packet_size; // 1024 for SuperSpeed bulk
    uint8_t interval;
};

struct alternate_spec {
    uint8_t interface_class;
    uint8_t interface_subclass;
    uint8_t interface_protocol;
    std::vector<endpoint_spec> endpoints;
    std::vector<uint8_t> extra; // class-specific descriptors that follow the interface descriptor
    // Reported bNumEndpoints; by default the number of endpoints above.
    int reported_endpoint_count = -1;
};

struct interface_spec {
    std::vector<alternate_spec> alternates; // alternate settings 0, 1, ...
};

struct device_spec {
    uint16_t bcd_usb = 0x0320;
    uint8_t device_class = 0xEF;
    uint8_t device_subclass = 0x02;
    uint8_t device_protocol = 0x01;
    uint8_t max_packet_size0 = 9;
    uint16_t vendor_id = 0x1209;
    uint16_t product_id = 0x3124;
    uint16_t bcd_device = 0x0001;
    std::string manufacturer = "Orvane Labs";
    std::string product = "ZQ312 Bridge";
    std::string serial = "ZQ0001";
    uint8_t configuration_value = 1;
    uint8_t attributes = 0x80;
    uint8_t max_power = 112;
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

// A correct ZQ312: video control, video streaming, then the vendor interface 0xFF/0x06/0x02
// with interrupt IN 0x86 and bulk 0x85 / 0x05.
device_spec zq312_spec();
interface_spec video_control_interface();
interface_spec video_streaming_interface(int alternates = 1);
interface_spec vendor_interface();

// String descriptor indexes used in the device descriptor.
inline constexpr uint8_t manufacturer_index = 1;
inline constexpr uint8_t product_index = 2;
inline constexpr uint8_t serial_index = 3;

std::vector<uint8_t> device_descriptor(const device_spec &spec);
std::vector<uint8_t> configuration_descriptor(const device_spec &spec);
// String descriptor `index` (0 gives the language list); empty when there is none.
std::vector<uint8_t> string_descriptor(const device_spec &spec, uint8_t index);
// The chip's answer to GET_DESCRIPTOR(endpoint, index): the index-th endpoint descriptor of
// the configuration followed by its SuperSpeed companion, padded with zeros to 20 bytes;
// empty (a stall) past the last endpoint.
std::vector<uint8_t> endpoint_descriptor_reply(const device_spec &spec, uint8_t index);
// Endpoint descriptors in configuration order.
std::vector<endpoint_spec> all_endpoints(const device_spec &spec);

} // namespace vchip
