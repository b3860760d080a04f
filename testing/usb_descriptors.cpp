// SPDX-License-Identifier: MIT
#include "testing/usb_descriptors.h"

#include <algorithm>

namespace vchip {
namespace {

// Turns a device_spec into the descriptor bytes a device would send at its current speed.
// Functions return an empty vector for a descriptor the device does not have, and callers turn
// that into a stall. Configurations share one builder, configuration_of, which wraps the output of
// configuration_body in a header for a given speed and type. String indices are not stored:
// string_table is rebuilt from the spec for each use, so its order has to be deterministic for the
// indices in the descriptors to find the right texts.
constexpr uint8_t dt_device = 1, dt_configuration = 2, dt_string = 3, dt_interface = 4, dt_endpoint = 5,
                  dt_device_qualifier = 6, dt_other_speed = 7, dt_association = 11, dt_bos = 15,
                  dt_device_capability = 16, dt_ss_endpoint_companion = 48;
constexpr uint8_t cap_usb20_extension = 2, cap_superspeed = 3;

// USB fields are little-endian, so 0x0210 goes out as 10 02.
void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// UTF-16 code units of a UTF-8 text (invalid bytes stand for themselves).
std::u16string utf16_of(const std::string &text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow, and the shifted mask keeps its
        // payload bits: five, four or three of them for one, two or three extra bytes.
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        if (extra > 0 && i + static_cast<size_t>(extra) >= text.size()) { // cut short
            out.push_back(c);
            ++i;
            continue;
        }
        for (int k = 1; k <= extra; ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(extra) + 1;
        if (code >= 0x10000) {
            // Code points beyond 16 bits need a surrogate pair: 0x1F600 leaves 0xF600, which
            // splits into D83D and DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// Index 0 means "no string" in a descriptor, so both an empty and an unknown text return it. The
// search starts at 1 to pass over the reserved slot, and the first match wins, so an interface
// named like the product shares the product's index.
uint8_t index_of(const std::vector<std::string> &table, const std::string &text) {
    if (text.empty())
        return 0;
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i] == text)
            return static_cast<uint8_t>(i);
    return 0;
}

// The configuration's interfaces, associations and endpoints as a device at `speed_mbps` reports them.
std::vector<uint8_t> configuration_body(const device_spec &s, int speed_mbps) {
    const std::vector<std::string> strings = string_table(s);
    // The copy carries the requested speed into reported_max_packet_size, since an other-speed
    // descriptor describes a speed the device is not running at.
    device_spec at_speed = s;
    at_speed.speed_mbps = speed_mbps;
    std::vector<uint8_t> body;
    for (size_t number = 0; number < s.interfaces.size(); ++number) {
        // An association has to come directly before the first interface it groups.
        for (const association_spec &a : s.associations) {
            if (a.first_interface == number)
                body.insert(body.end(),
                            {8, dt_association, a.first_interface, a.count, a.function_class,
                             a.function_subclass, a.function_protocol, index_of(strings, a.name)});
        }
        const auto &itf = s.interfaces[number];
        for (size_t alt = 0; alt < itf.alternates.size(); ++alt) {
            const auto &a = itf.alternates[alt];
            // The announced count may differ on purpose from the endpoints that follow; a negative
            // value means use the real number.
            const int count = a.reported_endpoint_count >= 0 ? a.reported_endpoint_count
                                                             : static_cast<int>(a.endpoints.size());
            body.insert(body.end(), {9, dt_interface, static_cast<uint8_t>(number), static_cast<uint8_t>(alt),
                                     static_cast<uint8_t>(count), a.interface_class, a.interface_subclass,
                                     a.interface_protocol, index_of(strings, a.name)});
            // The extra bytes go between the interface and its endpoints, where class-specific
            // descriptors belong.
            body.insert(body.end(), a.extra.begin(), a.extra.end());
            for (const auto &ep : a.endpoints) {
                body.insert(body.end(), {7, dt_endpoint, ep.address, ep.attributes});
                put16(body, reported_max_packet_size(at_speed, ep));
                body.push_back(ep.interval);
                // From SuperSpeed on, each endpoint descriptor is followed at once by its six-byte
                // companion.
                if (speed_mbps >= 5000)
                    body.insert(body.end(), {6, dt_ss_endpoint_companion, ep.max_burst, 0, 0, 0});
            }
        }
    }
    return body;
}

// The body is built first because the header states the total length. One interface with one
// high-speed endpoint has a body of 9 + 7 = 16 bytes, so the total is 25.
std::vector<uint8_t> configuration_of(const device_spec &s, int speed_mbps, uint8_t type) {
    const std::vector<uint8_t> body = configuration_body(s, speed_mbps);
    std::vector<uint8_t> c{9, type};
    put16(c, static_cast<uint16_t>(9 + body.size()));
    c.push_back(static_cast<uint8_t>(s.interfaces.size()));
    c.push_back(s.configuration_value);
    c.push_back(0);
    c.push_back(s.attributes);
    c.push_back(s.max_power);
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

} // namespace

bool is_super_speed(const device_spec &s) {
    return s.speed_mbps >= 5000;
}

// Below SuperSpeed a USB 3 device reports at most 2.10: 0x0300 becomes 0x0210, while 0x0200 stays
// as it is.
uint16_t reported_bcd_usb(const device_spec &s) {
    return is_super_speed(s) ? s.bcd_usb : std::min<uint16_t>(s.bcd_usb, 0x0210);
}

// Caps the size from the spec at what the speed and transfer type allow. A bulk endpoint of 1024
// bytes reports 1024 at SuperSpeed, 512 at 480 Mbps and 64 at full speed.
uint16_t reported_max_packet_size(const device_spec &s, const endpoint_spec &ep) {
    const int type = ep.attributes & 3;
    if (s.speed_mbps >= 5000)
        return ep.max_packet_size;
    if (s.speed_mbps >= 480)
        return type == 2 ? std::min<uint16_t>(ep.max_packet_size, 512)
                         : std::min<uint16_t>(ep.max_packet_size, 1024);
    return type == 1 ? std::min<uint16_t>(ep.max_packet_size, 1023)
                     : std::min<uint16_t>(ep.max_packet_size, 64);
}

std::vector<uint8_t> device_descriptor(const device_spec &s) {
    std::vector<uint8_t> d{18, dt_device};
    put16(d, reported_bcd_usb(s));
    d.push_back(s.device_class);
    d.push_back(s.device_subclass);
    d.push_back(s.device_protocol);
    // At SuperSpeed this byte is an exponent taken from the spec; below, it is a plain 64 bytes.
    d.push_back(is_super_speed(s) ? s.max_packet_size0 : 64);
    put16(d, s.vendor_id);
    put16(d, s.product_id);
    put16(d, s.bcd_device);
    // These fixed indices must agree with the first slots of string_table. A missing text gets 0,
    // so the host does not ask for it.
    d.push_back(s.manufacturer.empty() ? 0 : manufacturer_index);
    d.push_back(s.product.empty() ? 0 : product_index);
    d.push_back(s.serial.empty() ? 0 : serial_index);
    d.push_back(1);
    return d;
}

// A raw configuration replaces the generated one byte for byte, with no check of its lengths or
// counts.
std::vector<uint8_t> configuration_descriptor(const device_spec &s) {
    if (!s.raw_configuration.empty())
        return s.raw_configuration;
    return configuration_of(s, s.speed_mbps, dt_configuration);
}

// Describes the other of the two speeds, 12 for a high-speed device and 480 for a slower one. A
// raw configuration has no counterpart to derive, so none is offered.
std::vector<uint8_t> other_speed_configuration_descriptor(const device_spec &s) {
    if (is_super_speed(s) || !s.raw_configuration.empty())
        return {};
    return configuration_of(s, s.speed_mbps >= 480 ? 12 : 480, dt_other_speed);
}

std::vector<uint8_t> device_qualifier_descriptor(const device_spec &s) {
    if (is_super_speed(s))
        return {};
    std::vector<uint8_t> d{10, dt_device_qualifier};
    put16(d, reported_bcd_usb(s));
    d.insert(d.end(), {s.device_class, s.device_subclass, s.device_protocol, 64, 1, 0});
    return d;
}

// The length and count depend on the capabilities, so these are collected first: 5 + 7 = 12 bytes
// with one, 5 + 17 = 22 with two.
std::vector<uint8_t> bos_descriptor(const device_spec &s) {
    if (s.bcd_usb < 0x0201)
        return {};
    // USB 2.0 extension: link power management with BESL values.
    std::vector<uint8_t> caps{7, dt_device_capability, cap_usb20_extension};
    put32(caps, 0x0000'0006);
    uint8_t count = 1;
    // The version in the spec decides here and not the reported one, so a USB 3 device running at
    // high speed still announces its SuperSpeed ability.
    if (s.bcd_usb >= 0x0300) {
        // SuperSpeed: full, high and SuperSpeed supported, full functionality from full speed
        // on, U1 exit within 10 us and U2 exit within 2047 us.
        caps.insert(caps.end(), {10, dt_device_capability, cap_superspeed, 0x00});
        put16(caps, 0x000E);
        caps.push_back(1);
        caps.push_back(0x0A);
        put16(caps, 0x07FF);
        ++count;
    }
    std::vector<uint8_t> d{5, dt_bos};
    put16(d, static_cast<uint16_t>(5 + caps.size()));
    d.push_back(count);
    d.insert(d.end(), caps.begin(), caps.end());
    return d;
}

std::vector<std::string> string_table(const device_spec &s) {
    // The first four slots are fixed even when their texts are empty, which keeps the indices in
    // the device descriptor valid.
    std::vector<std::string> table{"", s.manufacturer, s.product, s.serial};
    auto add = [&table](const std::string &text) {
        // Empty and repeated texts add no slot. The search skips slot 0, as index_of does.
        if (!text.empty() && std::find(table.begin() + 1, table.end(), text) == table.end())
            table.push_back(text);
    };
    for (size_t number = 0; number < s.interfaces.size(); ++number) {
        for (const association_spec &a : s.associations)
            if (a.first_interface == number)
                add(a.name);
        for (const alternate_spec &alt : s.interfaces[number].alternates)
            add(alt.name);
    }
    return table;
}

std::vector<uint8_t> string_descriptor(const device_spec &s, uint8_t index) {
    return string_descriptor(s, index, s.languages.empty() ? 0 : s.languages.front());
}

std::vector<uint8_t> string_descriptor(const device_spec &s, uint8_t index, uint16_t language) {
    if (index == 0) {
        // Index 0 returns the supported language codes; a single 0x0409 gives 04 03 09 04.
        std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * s.languages.size()), dt_string};
        for (uint16_t l : s.languages)
            put16(d, l);
        return d;
    }
    // Language 0 is accepted for any device and stands for no particular one; another language
    // must be in the list.
    if (language != 0 && std::find(s.languages.begin(), s.languages.end(), language) == s.languages.end())
        return {};
    const std::vector<std::string> table = string_table(s);
    if (index >= table.size() || table[index].empty())
        return {};
    std::u16string units = utf16_of(table[index]);
    // The length is a single byte: 126 units make 2 + 252 = 254, and one more would overflow it.
    units.resize(std::min<size_t>(units.size(), 126));
    std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * units.size()), dt_string};
    for (char16_t unit : units)
        put16(d, unit);
    return d;
}

// The index counts through the endpoints of the class 0xFF settings in order, across interfaces
// and alternates, and past the end the reply is empty.
std::vector<uint8_t> endpoint_descriptor_reply(const device_spec &s, uint8_t index) {
    std::vector<endpoint_spec> endpoints;
    for (const auto &itf : s.interfaces)
        for (const auto &alt : itf.alternates)
            if (alt.interface_class == 0xFF)
                endpoints.insert(endpoints.end(), alt.endpoints.begin(), alt.endpoints.end());
    if (index >= endpoints.size())
        return {};
    const endpoint_spec &ep = endpoints[index];
    std::vector<uint8_t> d{7, dt_endpoint, ep.address, ep.attributes};
    put16(d, reported_max_packet_size(s, ep));
    d.push_back(ep.interval);
    d.insert(d.end(), {6, dt_ss_endpoint_companion, ep.max_burst, 0, 0, 0});
    // Endpoint and companion make 13 bytes, and zeros fill the reply up to a fixed 20. The
    // companion is included at any speed.
    d.resize(20, 0);
    return d;
}

// Endpoints of different alternate settings are listed side by side, so one address can occur more
// than once.
std::vector<endpoint_spec> all_endpoints(const device_spec &s) {
    std::vector<endpoint_spec> out;
    for (const auto &itf : s.interfaces)
        for (const auto &alt : itf.alternates)
            out.insert(out.end(), alt.endpoints.begin(), alt.endpoints.end());
    return out;
}

} // namespace vchip
