// SPDX-License-Identifier: MIT
#include "tools/chip_json.h"

#include <cstdio>

#include "config_record/record_json.h"

namespace zqtools {

// Builds the ordered JSON objects for one chip and for one configuration record, with ids as hex
// text rather than numbers.
std::string hex_text(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

json chip_json(const listed_chip &chip) {
    json j = json::object();
    j["index"] = chip.index;
    j["path"] = chip.path ? json(format_usb_path(*chip.path)) : json(nullptr);
    // vid_pid carries the vendor id in its upper 16 bits: 0x12090001 gives "0x1209" here and
    // "0x0001" below.
    j["vendor_id"] = hex_text(chip.vid_pid >> 16, 4);
    j["product_id"] = hex_text(chip.vid_pid & 0xFFFF, 4);
    j["serial"] = chip.serial;
    j["product"] = chip.product;
    j["speed"] = speed_name(chip.status_bits);
    j["in_use"] = (chip.status_bits & ZQ_DEVICE_IN_USE) != 0;
    return j;
}

json record_json(const zq::record::ConfigRecord &record) {
    return json::parse(zq::record::RecordToJson(record));
}

} // namespace zqtools
