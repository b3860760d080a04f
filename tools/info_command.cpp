// SPDX-License-Identifier: MIT
// zq312ctl info: one chip in detail: its USB descriptors, speed, firmware version and a summary
// of its configuration record.
#include <string>

#include "config_record/strings.h"
#include "tools/chip_access.h"
#include "tools/chip_json.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/status_text.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

// A string descriptor's text, empty when the chip has none or cannot give it.
std::string string_descriptor(ZQ_HANDLE handle, uint8_t index) {
    // In USB, string index 0 in a descriptor means that there is no such string, so the chip is
    // not asked.
    if (index == 0)
        return {};
    ZQ_STRING_DESCRIPTOR descriptor{};
    // Type 3 is the USB string descriptor. A bLength below 2 must be turned away here, because the
    // unsigned bLength - 2u below would wrap to a huge loop count.
    if (ZQ_GetStringDescriptor(handle, index, &descriptor) != ZQ_SUCCESS || descriptor.bDescriptorType != 3 ||
        descriptor.bLength < 2)
        return {};
    std::u16string text;
    // bLength counts the two header bytes as well, and the text is UTF-16 with two bytes a unit: a
    // bLength of 14 gives (14 - 2) / 2 = 6 units. An odd last byte is dropped by the division.
    for (size_t i = 0; i < (descriptor.bLength - 2u) / 2; ++i)
        text.push_back(static_cast<char16_t>(descriptor.wString[i]));
    return zq::record::Utf16ToUtf8(text);
}

// Binary-coded decimal already holds one decimal digit per hex digit, so printing it as hex gives
// the version: 0x0310 becomes "3.10" and 0x0200 becomes "2.00".
std::string bcd_version(uint16_t bcd) {
    char text[16];
    std::snprintf(text, sizeof text, "%x.%02x", bcd >> 8, bcd & 0xFF);
    return text;
}

// A text member of the record's JSON form: a plain string, or {"text": ..., "raw": ...}.
std::string text_member(const json &value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_object() && value.contains("text") && value["text"].is_string())
        return value["text"].get<std::string>();
    // Any other form gives an empty text rather than an error, so one odd member does not cost the
    // rest of the summary.
    return {};
}

// Goes through the record's full JSON form instead of reading its fields, so the values are
// written just as record_json writes them. The keys used here must therefore stay in step with
// that function.
json record_summary(const zq::record::ConfigRecord &record) {
    const json full = record_json(record);
    // These are references into `full`, which has to live until the members are copied into the
    // summary.
    const json &general = full["general"];
    const json &strings = full["string_table"];
    json summary = json::object();
    summary["record_length"] = full["record_length"];
    summary["layout"] = full["layout"];
    summary["vendor_id"] = general["vendor_id"];
    summary["product_id"] = general["product_id"];
    summary["revision"] = text_member(general["revision"]);
    summary["manufacturer"] = text_member(strings["manufacturer"]);
    summary["product"] = text_member(strings["product"]);
    summary["serial_number"] = text_member(strings["serial_number"]);
    summary["fifo_mode"] = general["device_flags"]["fifo_mode"];
    summary["fifo_clock"] = general["device_flags"]["fifo_clock"];
    summary["power_source"] = general["device_flags"]["power_source"];
    return summary;
}

// Collects all the parts into one document, which serves both output forms. A part that cannot be
// read becomes null and the next one is still tried. *result is written only on failure, so the
// caller must set it to exit_ok first, and when several parts fail the last one decides.
json gather(const open_chip &chip, FILE *err, int *result) {
    const ZQ_HANDLE handle = chip.handle();
    json doc = json::object();
    doc["chip"] = chip_json(chip.chip());

    uint32_t firmware = 0;
    const ZQ_STATUS firmware_status = ZQ_GetFirmwareVersion(handle, &firmware);
    // The version is packed as major in the top byte, minor in the next and a 16-bit number below:
    // 0x010A0005 gives "1.10.5". A failure here leaves only a null, with no message and no change
    // to *result.
    doc["firmware_version"] = firmware_status == ZQ_SUCCESS ? json(std::to_string(firmware >> 24) + "." +
                                                                   std::to_string((firmware >> 16) & 0xFF) +
                                                                   "." + std::to_string(firmware & 0xFFFF))
                                                            : json(nullptr);

    ZQ_DEVICE_DESCRIPTOR device{};
    ZQ_STATUS status = ZQ_GetDeviceDescriptor(handle, &device);
    if (status != ZQ_SUCCESS) {
        complain(err, "cannot read the device descriptor of %s: %s", describe_chip(chip.chip()).c_str(),
                 status_text(status).c_str());
        *result = exit_device_error;
        doc["device_descriptor"] = nullptr;
    } else {
        json d = json::object();
        d["usb_version"] = bcd_version(device.bcdUSB);
        d["class"] = hex_text(device.bDeviceClass, 2);
        d["subclass"] = hex_text(device.bDeviceSubClass, 2);
        d["protocol"] = hex_text(device.bDeviceProtocol, 2);
        d["max_packet_size_0"] = device.bMaxPacketSize0;
        d["vendor_id"] = hex_text(device.idVendor, 4);
        d["product_id"] = hex_text(device.idProduct, 4);
        d["device_release"] = bcd_version(device.bcdDevice);
        // Each string takes a request of its own to the chip. One that fails shows as an empty
        // text and does not count as an error of the command.
        d["manufacturer"] = string_descriptor(handle, device.iManufacturer);
        d["product"] = string_descriptor(handle, device.iProduct);
        d["serial_number"] = string_descriptor(handle, device.iSerialNumber);
        d["configurations"] = device.bNumConfigurations;
        doc["device_descriptor"] = std::move(d);
    }

    ZQ_CONFIGURATION_DESCRIPTOR configuration{};
    status = ZQ_GetConfigurationDescriptor(handle, &configuration);
    json interfaces = json::array();
    if (status != ZQ_SUCCESS) {
        complain(err, "cannot read the configuration descriptor of %s: %s",
                 describe_chip(chip.chip()).c_str(), status_text(status).c_str());
        *result = exit_device_error;
        doc["configuration"] = nullptr;
    } else {
        // USB gives MaxPower in units of 8 mA at SuperSpeed and 2 mA at lower speeds, so a value
        // of 50 means 400 mA or 100 mA.
        const bool super_speed = (chip.chip().status_bits & ZQ_DEVICE_SUPER_SPEED) != 0;
        json c = json::object();
        c["value"] = configuration.bConfigurationValue;
        c["interfaces"] = configuration.bNumInterfaces;
        c["attributes"] = hex_text(configuration.bmAttributes, 2);
        c["max_power_ma"] = configuration.MaxPower * (super_speed ? 8 : 2);
        doc["configuration"] = std::move(c);
        // The loop asks for as many interfaces as the configuration names. Those that do not
        // answer are skipped, so the "interfaces" array can be shorter than the count given in
        // "configuration".
        for (uint32_t i = 0; i < configuration.bNumInterfaces; ++i) {
            ZQ_INTERFACE_DESCRIPTOR interface {};
            if (ZQ_GetInterfaceDescriptor(handle, i, &interface) != ZQ_SUCCESS)
                continue; // not every device answers a request for a single interface descriptor
            json f = json::object();
            f["number"] = interface.bInterfaceNumber;
            f["alternate_setting"] = interface.bAlternateSetting;
            f["class"] = hex_text(interface.bInterfaceClass, 2);
            f["subclass"] = hex_text(interface.bInterfaceSubClass, 2);
            f["protocol"] = hex_text(interface.bInterfaceProtocol, 2);
            f["endpoints"] = interface.bNumEndpoints;
            interfaces.push_back(std::move(f));
        }
    }
    // Set on both paths: when the configuration could not be read, the member is an empty array,
    // not null or absent.
    doc["interfaces"] = std::move(interfaces);

    // The record gets a result variable of its own, copied to *result only when there is no
    // record. A record that reads well thus cannot hide a descriptor error noted earlier.
    int record_result = exit_ok;
    const auto record = read_chip_record(chip, err, &record_result);
    doc["record"] = record ? record_summary(*record) : json(nullptr);
    if (!record)
        *result = record_result;
    return doc;
}

// dump() would put quotes around a string, so strings are taken out as they are; numbers and other
// values are printed in their JSON form.
std::string text_of(const json &value) {
    if (value.is_null())
        return "unknown";
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Works from the document alone and does not ask the chip again, so text and JSON show the same
// values. A section whose member is null is left out. The temporary strings behind the c_str()
// calls live until the end of each print statement, which is long enough.
void print_text(const json &doc, output_stream &out) {
    const json &chip = doc["chip"];
    out.print("chip %s\n", chip["index"].dump().c_str());
    out.print("  usb path          %s\n", text_of(chip["path"]).c_str());
    out.print("  vendor:product    %s:%s\n", text_of(chip["vendor_id"]).c_str(),
              text_of(chip["product_id"]).c_str());
    out.print("  speed             %s\n", text_of(chip["speed"]).c_str());
    out.print("  firmware version  %s\n", text_of(doc["firmware_version"]).c_str());
    if (const json &d = doc["device_descriptor"]; !d.is_null()) {
        out.print("device descriptor\n");
        out.print("  usb version       %s\n", text_of(d["usb_version"]).c_str());
        out.print("  class             %s/%s/%s\n", text_of(d["class"]).c_str(),
                  text_of(d["subclass"]).c_str(), text_of(d["protocol"]).c_str());
        out.print("  device release    %s\n", text_of(d["device_release"]).c_str());
        out.print("  manufacturer      \"%s\"\n", text_of(d["manufacturer"]).c_str());
        out.print("  product           \"%s\"\n", text_of(d["product"]).c_str());
        out.print("  serial number     \"%s\"\n", text_of(d["serial_number"]).c_str());
    }
    // The interfaces are printed inside this section because the array is filled only when the
    // configuration was read.
    if (const json &c = doc["configuration"]; !c.is_null()) {
        out.print("configuration %s: %s interfaces, attributes %s, up to %s mA\n", c["value"].dump().c_str(),
                  c["interfaces"].dump().c_str(), text_of(c["attributes"]).c_str(),
                  c["max_power_ma"].dump().c_str());
        for (const json &f : doc["interfaces"])
            out.print("  interface %s: class %s/%s/%s, %s endpoint(s)\n", f["number"].dump().c_str(),
                      text_of(f["class"]).c_str(), text_of(f["subclass"]).c_str(),
                      text_of(f["protocol"]).c_str(), f["endpoints"].dump().c_str());
    }
    if (const json &r = doc["record"]; !r.is_null()) {
        out.print("configuration record\n");
        out.print("  length            %s bytes (%s layout)\n", r["record_length"].dump().c_str(),
                  text_of(r["layout"]).c_str());
        out.print("  vendor:product    %s:%s\n", text_of(r["vendor_id"]).c_str(),
                  text_of(r["product_id"]).c_str());
        out.print("  revision          \"%s\"\n", text_of(r["revision"]).c_str());
        out.print("  manufacturer      \"%s\"\n", text_of(r["manufacturer"]).c_str());
        out.print("  product           \"%s\"\n", text_of(r["product"]).c_str());
        out.print("  serial number     \"%s\"\n", text_of(r["serial_number"]).c_str());
        out.print("  fifo              %s, %s\n", text_of(r["fifo_mode"]).c_str(),
                  text_of(r["fifo_clock"]).c_str());
        out.print("  power source      %s\n", text_of(r["power_source"]).c_str());
    }
}

} // namespace

int run_info(const invocation &run, output_stream &out, FILE *err) {
    int result = exit_ok;
    auto chip = open_selected_chip(run.chip, false, err, &result);
    if (!chip)
        return result;
    // Only a chip that cannot be opened ends the command without output. From here on the document
    // is printed even if parts of it failed, and the exit status alone tells that something is
    // missing.
    const json doc = gather(*chip, err, &result);
    if (run.json)
        out.put(doc.dump(2) + "\n");
    else
        print_text(doc, out);
    return result;
}

} // namespace zqtools
