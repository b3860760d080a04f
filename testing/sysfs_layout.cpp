// SPDX-License-Identifier: MIT
#include "testing/sysfs_layout.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace vchip {
namespace {

// Builds the path strings and record paragraphs for a simulated USB tree from a device_spec and
// from bus and port numbers, keeping no state between calls. The name and path helpers are shared
// by the record builders, so a device, its interfaces and its controller agree on where they sit.
// Each builder writes plain "P:", "E:", "A:" and "H:" lines into a stream and passes the finished
// text through with_newlines exactly once, so values go in unescaped. Descriptor bytes come from
// the same functions that answer GET_DESCRIPTOR, which keeps sysfs and the control pipe
// consistent.
std::string hex(const std::vector<uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        // The high nibble comes first, so 0x1f becomes "1f".
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

// The pattern must take exactly one unsigned argument. The result is cut at 31 characters by the
// buffer, which is ample for the short fields written here.
std::string format(const char *pattern, unsigned value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

// A text as udev encodes it in ID_*_ENC (blanks and unsafe characters as \xNN).
std::string udev_encoded(const std::string &text) {
    std::string out;
    // Iterating as unsigned char matters: std::isalnum is undefined for the negative values a
    // plain char may hold for bytes from 0x80 up.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out.push_back(static_cast<char>(c));
        else
            out += format("\\x%02x", c);
    }
    return out;
}

// A text as udev puts it in ID_VENDOR, ID_MODEL and ID_SERIAL (blanks become underscores).
std::string udev_safe(const std::string &text) {
    std::string out;
    // Replacement works byte by byte and does not merge runs, so two blanks give two underscores,
    // as does one two-byte UTF-8 character.
    for (unsigned char c : text)
        out.push_back(std::isalnum(c) || c == '-' || c == '.' ? static_cast<char>(c) : '_');
    return out;
}

// The interval the kernel shows for an endpoint (drivers/usb/core/endpoint.c).
std::string interval_text(const endpoint_spec &ep, int speed_mbps) {
    // The low two bits are the transfer type: 0 control, 1 isochronous, 2 bulk, 3 interrupt.
    const int type = ep.attributes & 3;
    const bool in = (ep.address & 0x80) != 0;
    int interval = 0;
    // The cases differ in how bInterval is coded: as a plain count, or as an exponent where the
    // period is 2 to the power of bInterval - 1. Combinations not listed, such as bulk IN, stay at
    // 0 and print as "0ms".
    if (type == 0 && speed_mbps == 480)
        interval = ep.interval;
    else if (type == 1)
        interval = 1 << (ep.interval - 1);
    else if (type == 2 && speed_mbps == 480 && !in)
        interval = ep.interval;
    else if (type == 3)
        interval = speed_mbps >= 480 ? 1 << (ep.interval - 1) : ep.interval;
    // Counts are in microframes of 125 us from high speed on and in frames of 1000 us below. A
    // high-speed interrupt endpoint with bInterval 4 gives 1 << 3 = 8, times 125 = 1000, hence
    // "1ms"; with bInterval 1 it gives "125us". At full speed bInterval 10 gives "10ms".
    interval *= speed_mbps >= 480 ? 125 : 1000;
    if (interval % 1000 != 0)
        return std::to_string(interval) + "us";
    return std::to_string(interval / 1000) + "ms";
}

// Writes the attributes of one endpoint directory into the record of its owner, as names like
// "ep_81/bInterval". The packet size is passed separately because the value shown depends on the
// speed and can be lower than the one in the spec.
void endpoint_attributes(std::ostringstream &r, const std::string &dir, const endpoint_spec &ep,
                         uint16_t max_packet, int speed_mbps) {
    static const char *types[] = {"Control", "Isoc", "Bulk", "Interrupt"};
    const int type = ep.attributes & 3;
    const std::string a = "A: " + dir + "/";
    r << a << "bLength=07\n"
      << a << "bEndpointAddress=" << format("%02x", ep.address) << "\n"
      << a << "bmAttributes=" << format("%02x", ep.attributes) << "\n"
      << a << "bInterval=" << format("%02x", ep.interval) << "\n"
      << a << "wMaxPacketSize=" << format("%04x", max_packet) << "\n"
      << a << "interval=" << interval_text(ep, speed_mbps) << "\n"
      << a << "type=" << types[type] << "\n"
      << a << "direction="
      << (type == 0             ? "both"
          : (ep.address & 0x80) ? "in"
                                : "out")
      << "\n";
}

// Collects the class triples of the interfaces, each taken from the first alternate setting. Two
// interfaces of 03/01/01 and one of 08/06/50 give ":030101:080650:".
std::string interface_list(const device_spec &spec) {
    std::string list = ":";
    for (const interface_spec &itf : spec.interfaces) {
        if (itf.alternates.empty())
            continue;
        const alternate_spec &a = itf.alternates.front();
        const std::string entry = format("%02x", a.interface_class) + format("%02x", a.interface_subclass) +
                                  format("%02x", a.interface_protocol);
        // Searching with the colons on both sides compares whole entries, so a match cannot
        // straddle two neighbours. A triple already listed is not added again.
        if (list.find(":" + entry + ":") == std::string::npos)
            list += entry + ":";
    }
    return list;
}

// The numbers are hexadecimal without leading zeros, unlike the padded idVendor and idProduct
// attributes: 0x0123, 0x0045 and 0x0100 give "123/45/100".
std::string product_property(const device_spec &spec) {
    return format("%x", spec.vendor_id) + "/" + format("%x", spec.product_id) + "/" +
           format("%x", spec.bcd_device);
}

// These three are decimal: class 0xEF, subclass 2 and protocol 1 give "239/2/1".
std::string type_property(const device_spec &spec) {
    return std::to_string(spec.device_class) + "/" + std::to_string(spec.device_subclass) + "/" +
           std::to_string(spec.device_protocol);
}

// Attribute values as the kernel shows them: each ends with a newline (escaped in the record,
// as are backslashes).
std::string with_newlines(const std::string &record) {
    std::istringstream in(record);
    std::string out, line;
    // Lines of other kinds, and the blank line that ends a record, pass through unchanged.
    while (std::getline(in, line)) {
        if (line.rfind("A: ", 0) == 0) {
            // The split is at the first equals sign, so a value may contain more of them.
            const auto equals = line.find('=');
            std::string value;
            // Backslashes are doubled before the newline escape is added; the other way round, the
            // escape itself would be doubled and read as text.
            for (char c : line.substr(equals + 1))
                value += c == '\\' ? std::string("\\\\") : std::string(1, c);
            line = line.substr(0, equals + 1) + value + "\\n";
        }
        out += line + "\n";
    }
    return out;
}

// Each bus owns a block of 128 minor numbers, and addresses start at 1. Bus 2, address 5 gives 128
// + 5 - 1 = 132.
int minor_of(const device_spec &spec) {
    return (spec.bus - 1) * 128 + spec.address - 1;
}

} // namespace

// Each bus gets a controller of its own in the next PCI slot, written in hexadecimal: bus 2 is
// "0000:00:15.0".
std::string controller_name(int bus) {
    return format("0000:00:%02x.0", static_cast<unsigned>(0x14 + bus - 1));
}

std::string controller_path(int bus) {
    return "/devices/pci0000:00/" + controller_name(bus);
}

// The first port follows a dash and the later ones a dot, so the name spells out the route through
// the hubs.
std::string device_name(int bus, const std::vector<uint8_t> &ports) {
    if (ports.empty())
        return "usb" + std::to_string(bus);
    std::string name = std::to_string(bus) + "-";
    for (size_t i = 0; i < ports.size(); ++i)
        name += (i > 0 ? "." : "") + std::to_string(ports[i]);
    return name;
}

// Adds one directory for each hub on the way by naming ever longer prefixes of the port list. Bus
// 1 with ports 2 and 3 ends in "/usb1/1-2/1-2.3"; without ports the path stops at the root hub.
std::string device_path(int bus, const std::vector<uint8_t> &ports) {
    std::string path = controller_path(bus) + "/usb" + std::to_string(bus);
    for (size_t depth = 1; depth <= ports.size(); ++depth)
        path += "/" + device_name(
                          bus, std::vector<uint8_t>(ports.begin(), ports.begin() + static_cast<long>(depth)));
    return path;
}

std::string device_node(int bus, int address) {
    return "/dev/bus/usb/" + format("%03u", static_cast<unsigned>(bus)) + "/" +
           format("%03u", static_cast<unsigned>(address));
}

// This is the part of device_name after the dash, except that a root hub has "0" here.
std::string devpath_attribute(const std::vector<uint8_t> &ports) {
    if (ports.empty())
        return "0";
    std::string text;
    for (size_t i = 0; i < ports.size(); ++i)
        text += (i > 0 ? "." : "") + std::to_string(ports[i]);
    return text;
}

// The identifiers are the same for each bus; just the path and the slot name change. Values such
// as the class must match between the properties, the modalias and the attributes.
std::string controller_record(int bus) {
    std::ostringstream r;
    r << "P: " << controller_path(bus) << "\n"
      << "E: SUBSYSTEM=pci\nE: DRIVER=xhci_hcd\nE: PCI_CLASS=C0330\nE: PCI_ID=8086:A36D\n"
      << "E: PCI_SUBSYS_ID=8086:7270\nE: PCI_SLOT_NAME=" << controller_name(bus) << "\n"
      << "E: MODALIAS=pci:v00008086d0000A36Dsv00008086sd00007270bc0Csc03i30\n"
      << "A: class=0x0c0330\nA: vendor=0x8086\nA: device=0xa36d\nA: subsystem_vendor=0x8086\n"
      << "A: subsystem_device=0x7270\nA: revision=0x10\nA: irq=126\n\n";
    return with_newlines(r.str());
}

// Derives the speed-dependent values once at the top, then writes properties, attributes, the
// default endpoint and the descriptors in that order. Optional lines are left out altogether when
// their text is empty.
std::string usb_device_record(const device_spec &spec, bool with_node) {
    const std::string node = device_node(spec.bus, spec.address);
    const bool super = is_super_speed(spec);
    const uint16_t bcd = reported_bcd_usb(spec);
    const std::vector<uint8_t> device = device_descriptor(spec);
    const std::vector<uint8_t> config = configuration_descriptor(spec);
    // Byte 4 of a configuration descriptor is its interface count. Reading it from the bytes makes
    // the attribute follow a raw configuration too, and the length check covers one that is too
    // short to have it.
    const int interfaces = config.size() >= 5 ? config[4] : 0;
    std::ostringstream r;
    r << "P: " << device_path(spec.bus, spec.ports) << "\n";
    if (with_node)
        r << "N: " << node.substr(5) << "\n";
    r << "E: DEVNAME=" << node << "\n"
      << "E: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nE: DRIVER=usb\n"
      << "E: MAJOR=189\nE: MINOR=" << minor_of(spec) << "\n"
      << "E: PRODUCT=" << product_property(spec) << "\n"
      << "E: TYPE=" << type_property(spec) << "\n"
      << "E: BUSNUM=" << format("%03u", static_cast<unsigned>(spec.bus)) << "\n"
      << "E: DEVNUM=" << format("%03u", static_cast<unsigned>(spec.address)) << "\n"
      << "E: ID_BUS=usb\n"
      << "E: ID_VENDOR_ID=" << format("%04x", spec.vendor_id) << "\n"
      << "E: ID_MODEL_ID=" << format("%04x", spec.product_id) << "\n"
      << "E: ID_REVISION=" << format("%04x", spec.bcd_device) << "\n"
      << "E: ID_USB_INTERFACES=" << interface_list(spec) << "\n";
    if (!spec.manufacturer.empty())
        r << "E: ID_VENDOR=" << udev_safe(spec.manufacturer)
          << "\nE: ID_VENDOR_ENC=" << udev_encoded(spec.manufacturer) << "\n";
    if (!spec.product.empty())
        r << "E: ID_MODEL=" << udev_safe(spec.product) << "\nE: ID_MODEL_ENC=" << udev_encoded(spec.product)
          << "\n";
    // ID_SERIAL joins vendor, model and, if there is one, the serial number. The first underscore
    // stays even when the vendor or model text is empty.
    std::string serial = udev_safe(spec.manufacturer) + "_" + udev_safe(spec.product);
    if (!spec.serial.empty()) {
        serial += "_" + udev_safe(spec.serial);
        r << "E: ID_SERIAL_SHORT=" << udev_safe(spec.serial) << "\n";
    }
    r << "E: ID_SERIAL=" << serial << "\n";
    // A root hub has no port route, so it gets no ID_PATH. Ports 2 and 3 on bus 1 give
    // "pci-0000:00:14.0-usb-0:2.3".
    if (!spec.ports.empty())
        r << "E: ID_PATH=pci-" << controller_name(spec.bus) << "-usb-0:" << devpath_attribute(spec.ports)
          << "\n";
    // The device number must match the MAJOR and MINOR properties above, which is why both use
    // minor_of. In the version the major part is padded with a blank, so 0x0210 reads " 2.10". The
    // power unit is 8 mA at SuperSpeed and 2 mA below: a max_power of 50 shows as 400mA or 100mA.
    r << "A: dev=189:" << minor_of(spec) << "\n"
      << "A: busnum=" << spec.bus << "\n"
      << "A: devnum=" << spec.address << "\n"
      << "A: devpath=" << devpath_attribute(spec.ports) << "\n"
      << "A: speed=" << spec.speed_mbps << "\n"
      << "A: version=" << format("%2x", bcd >> 8) << "." << format("%02x", bcd & 0xFF) << "\n"
      << "A: bDeviceClass=" << format("%02x", spec.device_class) << "\n"
      << "A: bDeviceSubClass=" << format("%02x", spec.device_subclass) << "\n"
      << "A: bDeviceProtocol=" << format("%02x", spec.device_protocol) << "\n"
      << "A: bMaxPacketSize0=" << int(device[7]) << "\n"
      << "A: idVendor=" << format("%04x", spec.vendor_id) << "\n"
      << "A: idProduct=" << format("%04x", spec.product_id) << "\n"
      << "A: bcdDevice=" << format("%04x", spec.bcd_device) << "\n"
      << "A: bNumConfigurations=1\n"
      << "A: bConfigurationValue=" << int(spec.configuration_value) << "\n"
      << "A: bNumInterfaces=" << format("%2d", static_cast<unsigned>(interfaces)) << "\n"
      << "A: bmAttributes=" << format("%2x", spec.attributes) << "\n"
      << "A: bMaxPower=" << spec.max_power * (super ? 8 : 2) << "mA\n"
      << "A: configuration=\n"
      << "A: maxchild=" << int(spec.hub_ports) << "\n"
      << "A: rx_lanes=1\nA: tx_lanes=1\nA: quirks=0x0\nA: urbnum=0\nA: authorized=1\nA: avoid_reset_port=0\n"
      << "A: persist=1\nA: ltm_capable=no\n"
      << "A: removable=" << (spec.ports.empty() ? "unknown" : "removable") << "\n";
    if (spec.ports.empty())
        r << "A: authorized_default=1\nA: interface_authorized_default=1\n";
    // strings_in_sysfs hides just these text attributes; the ID_ properties above are written
    // either way.
    if (!spec.manufacturer.empty() && spec.strings_in_sysfs)
        r << "A: manufacturer=" << spec.manufacturer << "\n";
    if (!spec.product.empty() && spec.strings_in_sysfs)
        r << "A: product=" << spec.product << "\n";
    if (!spec.serial.empty() && spec.strings_in_sysfs)
        r << "A: serial=" << spec.serial << "\n";
    r << "A: power/control=on\nA: power/runtime_status=active\n";
    // At SuperSpeed bMaxPacketSize0 is an exponent.
    const auto max_packet0 = static_cast<uint16_t>(super && device[7] < 16 ? 1u << device[7] : device[7]);
    endpoint_attributes(r, "ep_00", endpoint_spec{0x00, 0x00, max_packet0, 0}, max_packet0, spec.speed_mbps);
    // The descriptors file holds the device descriptor directly followed by the configuration,
    // here as hexadecimal digits. The second newline leaves the blank line that separates records.
    r << "H: descriptors=" << hex(device) << hex(config) << "\n\n";
    return with_newlines(r.str());
}

// Skips an interface without alternate settings but does not renumber the rest, so the numbers
// stay aligned with `drivers` and with the configuration descriptor.
std::vector<interface_entry> usb_interface_entries(const device_spec &spec,
                                                   const std::vector<std::string> &drivers) {
    std::vector<interface_entry> entries;
    if (!spec.raw_configuration.empty())
        return entries; // nothing the kernel could bind to
    const std::string device = device_path(spec.bus, spec.ports);
    const std::string name =
        spec.ports.empty() ? std::to_string(spec.bus) + "-0" : device_name(spec.bus, spec.ports);
    const std::vector<std::string> strings = string_table(spec);
    for (size_t number = 0; number < spec.interfaces.size(); ++number) {
        if (spec.interfaces[number].alternates.empty())
            continue;
        const alternate_spec &a = spec.interfaces[number].alternates.front();
        const std::string driver = number < drivers.size() ? drivers[number] : "";
        // The modalias uses upper-case digits at fixed widths, the form driver alias patterns are
        // matched against. It is used as a property and again as an attribute, so it is built
        // once.
        const std::string modalias =
            "usb:v" + format("%04X", spec.vendor_id) + "p" + format("%04X", spec.product_id) + "d" +
            format("%04X", spec.bcd_device) + "dc" + format("%02X", spec.device_class) + "dsc" +
            format("%02X", spec.device_subclass) + "dp" + format("%02X", spec.device_protocol) + "ic" +
            format("%02X", a.interface_class) + "isc" + format("%02X", a.interface_subclass) + "ip" +
            format("%02X", a.interface_protocol) + "in" + format("%02X", static_cast<unsigned>(number));
        // A reported count of zero or more overrides the real one, which lets a spec announce a
        // wrong number; a negative value means count the list. The endpoint directories below
        // follow the real list in either case.
        const int count =
            a.reported_endpoint_count >= 0 ? a.reported_endpoint_count : static_cast<int>(a.endpoints.size());
        interface_entry e;
        e.path = device + "/" + name + ":" + std::to_string(spec.configuration_value) + "." +
                 std::to_string(number);
        e.driver = driver;
        std::ostringstream r;
        r << "P: " << e.path << "\n"
          << "E: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\n";
        // An unbound interface has no DRIVER property at all, not an empty one.
        if (!driver.empty())
            r << "E: DRIVER=" << driver << "\n";
        r << "E: PRODUCT=" << product_property(spec) << "\n"
          << "E: TYPE=" << type_property(spec) << "\n"
          << "E: INTERFACE=" << int(a.interface_class) << "/" << int(a.interface_subclass) << "/"
          << int(a.interface_protocol) << "\n"
          << "E: MODALIAS=" << modalias << "\n"
          << "A: bInterfaceNumber=" << format("%02x", static_cast<unsigned>(number)) << "\n"
          << "A: bAlternateSetting= 0\n"
          << "A: bNumEndpoints=" << format("%02x", static_cast<unsigned>(count)) << "\n"
          << "A: bInterfaceClass=" << format("%02x", a.interface_class) << "\n"
          << "A: bInterfaceSubClass=" << format("%02x", a.interface_subclass) << "\n"
          << "A: bInterfaceProtocol=" << format("%02x", a.interface_protocol) << "\n"
          << "A: modalias=" << modalias << "\n"
          << "A: supports_autosuspend=1\nA: authorized=1\n";
        if (!a.name.empty())
            r << "A: interface=" << a.name << "\n";
        for (const endpoint_spec &ep : a.endpoints)
            endpoint_attributes(r, "ep_" + format("%02x", ep.address), ep, reported_max_packet_size(spec, ep),
                                spec.speed_mbps);
        r << "\n";
        e.record = with_newlines(r.str());
        entries.push_back(std::move(e));
    }
    return entries;
}

// Climbs one level for each slash in the path. "/devices/pci0000:00/0000:00:14.0/usb1" has four,
// so the target starts with four "../" and lands in /sys. This relies on the path starting with a
// slash, ending without one and leaving out "/sys".
std::string driver_link_target(const std::string &path, const std::string &bus, const std::string &driver) {
    std::string up;
    for (char c : path)
        if (c == '/')
            up += "../";
    return up + "bus/" + bus + "/drivers/" + driver;
}

} // namespace vchip
