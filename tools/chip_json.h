// SPDX-License-Identifier: MIT
// The JSON objects zq312ctl prints for chips and records (list, info, watch); tools/schemas/
// describes them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "config_record/record.h"
#include "tools/chip_access.h"

namespace zqtools {

using json = nlohmann::ordered_json;

std::string hex_text(unsigned value, int digits); // "0x1209"

// index, path, vendor_id, product_id, serial, product, speed, in_use
json chip_json(const listed_chip &chip);

// The record's JSON form, as 'zq312ctl read' prints it.
json record_json(const zq::record::ConfigRecord &record);

} // namespace zqtools
