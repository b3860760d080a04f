#include "testing/usb_descriptors.h"

namespace vchip {
namespace {

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

} // namespace

interface_spec video_control_interface() {
    alternate_spec alt{0x0E, 0x01, 0x00, {}, {}};
    return interface_spec{{alt}};
}

interface_spec video_streaming_interface(int alternates) {
    interface_spec itf;
    for (int i = 0; i < alternates; ++i) {
        alternate_spec alt{0x0E, 0x02, 0x00, {}, {}};
        if (i > 0)
            alt.endpoints.push_back({static_cast<uint8_t>(0x80 | 0x01), 0x05, 1024, 1});
        itf.alternates.push_back(alt);
    }
    return itf;
}

interface_spec vendor_interface() {
    alternate_spec alt{0xFF, 0x06, 0x02, {{0x86, 0x03, 64, 4}, {0x85, 0x02, 1024, 0}, {0x05, 0x02, 1024, 0}}, {}};
    return interface_spec{{alt}};
}

device_spec zq312_spec() {
    device_spec spec;
    spec.interfaces = {video_control_interface(), video_streaming_interface(), vendor_interface()};
    return spec;
}

std::vector<uint8_t> device_descriptor(const device_spec &s) {
    std::vector<uint8_t> d{18, 0x01};
    put16(d, s.bcd_usb);
    d.push_back(s.device_class);
    d.push_back(s.device_subclass);
    d.push_back(s.device_protocol);
    d.push_back(s.max_packet_size0);
    put16(d, s.vendor_id);
    put16(d, s.product_id);
    put16(d, s.bcd_device);
    d.push_back(s.manufacturer.empty() ? 0 : manufacturer_index);
    d.push_back(s.product.empty() ? 0 : product_index);
    d.push_back(s.serial.empty() ? 0 : serial_index);
    d.push_back(1);
    return d;
}

std::vector<uint8_t> configuration_descriptor(const device_spec &s) {
    if (!s.raw_configuration.empty())
        return s.raw_configuration;
    std::vector<uint8_t> body;
    for (size_t number = 0; number < s.interfaces.size(); ++number) {
        const auto &itf = s.interfaces[number];
        for (size_t alt = 0; alt < itf.alternates.size(); ++alt) {
            const auto &a = itf.alternates[alt];
            const int count = a.reported_endpoint_count >= 0 ? a.reported_endpoint_count
                                                               : static_cast<int>(a.endpoints.size());
            body.insert(body.end(), {9, 0x04, static_cast<uint8_t>(number), static_cast<uint8_t>(alt),
                                     static_cast<uint8_t>(count), a.interface_class, a.interface_subclass,
                                     a.interface_protocol, 0});
            body.insert(body.end(), a.extra.begin(), a.extra.end());
            for (const auto &ep : a.endpoints) {
                body.insert(body.end(), {7, 0x05, ep.address, ep.attributes});
                put16(body, ep.max_packet_size);
                body.push_back(ep.interval);
                if (s.speed_mbps >= 5000) // SuperSpeed endpoint companion
                    body.insert(body.end(), {6, 0x30, 0, 0, 0, 0});
            }
        }
    }
    std::vector<uint8_t> c{9, 0x02};
    put16(c, static_cast<uint16_t>(9 + body.size()));
    c.push_back(static_cast<uint8_t>(s.interfaces.size()));
    c.push_back(s.configuration_value);
    c.push_back(0);
    c.push_back(s.attributes);
    c.push_back(s.max_power);
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

std::vector<uint8_t> string_descriptor(const device_spec &s, uint8_t index) {
    if (index == 0)
        return {4, 0x03, 0x09, 0x04};
    const std::string *text = nullptr;
    if (index == manufacturer_index && !s.manufacturer.empty())
        text = &s.manufacturer;
    else if (index == product_index && !s.product.empty())
        text = &s.product;
    else if (index == serial_index && !s.serial.empty())
        text = &s.serial;
    if (text == nullptr)
        return {};
    std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * text->size()), 0x03};
    for (char ch : *text)
        put16(d, static_cast<uint8_t>(ch));
    return d;
}

std::vector<uint8_t> endpoint_descriptor_reply(const device_spec &s, uint8_t index) {
    const auto endpoints = all_endpoints(s);
    if (index >= endpoints.size())
        return {};
    const endpoint_spec &ep = endpoints[index];
    std::vector<uint8_t> d{7, 0x05, ep.address, ep.attributes};
    put16(d, ep.max_packet_size);
    d.push_back(ep.interval);
    d.insert(d.end(), {6, 0x30, 0, 0, 0, 0});
    d.resize(20, 0);
    return d;
}

std::vector<endpoint_spec> all_endpoints(const device_spec &s) {
    std::vector<endpoint_spec> out;
    for (const auto &itf : s.interfaces)
        for (const auto &alt : itf.alternates)
            out.insert(out.end(), alt.endpoints.begin(), alt.endpoints.end());
    return out;
}

} // namespace vchip
