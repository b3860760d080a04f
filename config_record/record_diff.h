// SPDX-License-Identifier: MIT
// Field-by-field comparison of two records, in the terms of their JSON form: every field that
// differs is named by its path in that form ("general.vendor_id", "channels[1].frames.super_speed
// .rows[3].width") with its value on each side.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config_record/record.h"

namespace zq::record {

struct FieldChange {
    std::string path;
    // The field's value as compact JSON ("\"0x1209\"", "4064", "true", or a whole object when the
    // field changed its form); nullopt on the side whose record has no such field (a legacy record
    // has fewer frame rows than a current one).
    std::optional<std::string> before;
    std::optional<std::string> after;
};

// Fields in the order of the JSON form; empty when the records are equal byte for byte.
std::vector<FieldChange> DiffRecords(const ConfigRecord &before, const ConfigRecord &after);

} // namespace zq::record
