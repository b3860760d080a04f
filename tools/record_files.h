// SPDX-License-Identifier: MIT
// Reading and writing configuration records: raw files (exactly record_length bytes) and the
// JSON form.  Reading decides the format by content (tools/record_format.h); writing by the
// caller's choice.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "config_record/record.h"
#include "tools/record_format.h"

namespace zqtools {

// A record from the bytes of a file named `name` (for messages).  Refused with a reason that
// names the file: content that is not a record, JSON that does not parse (line and column) or
// does not describe a record (the field), a record length other than 4064 or 2768.
std::optional<zq::record::ConfigRecord> parse_record(std::span<const uint8_t> bytes, const std::string &name,
                                                     std::string *error);

// Reads and parses a file ("-": standard input).
std::optional<zq::record::ConfigRecord> load_record_file(const std::string &path, std::string *error);

// The bytes of a record in a format: the raw image, or the JSON form with a final newline.
std::string record_bytes(const zq::record::ConfigRecord &record, record_format format);

// The format a name suggests for saving: JSON for ".json" in any case, raw otherwise.
record_format format_for_name(const std::string &path);

} // namespace zqtools
