// SPDX-License-Identifier: MIT
// A human-readable, lossless form of a whole record as a JSON document.
//
// Every named field appears by name, codes that have a list text appear as that text (a code
// without one as its number), and every byte range the record does not interpret appears as hex,
// so that RecordFromJson(RecordToJson(r)) reproduces r byte for byte. Objects keep the record's
// order and one field per line, so two chips' configurations can be compared with diff.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config_record/record.h"

namespace zq::record {

std::string RecordToJson(const ConfigRecord &record);

// Refuses (nullopt, reason in *error) text that is not JSON (the reason names the line and column,
// from 1, where parsing stopped), and documents with unknown or missing members, values out of their
// field's range, or values for bytes beyond record_length (the reason names the field's path).
std::optional<ConfigRecord> RecordFromJson(std::string_view text, std::string *error);

} // namespace zq::record
