// SPDX-License-Identifier: MIT
// Telling a record file's format from its content, never from its name: a JSON document (an
// object, after an optional UTF-8 byte-order mark and white space) or a raw record (its first
// little-endian word names 4064 or 2768 bytes and the file holds exactly that many).  Anything
// else is refused with a reason, before any chip is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zqtools {

enum class record_format { json, raw };

struct format_detection {
    std::optional<record_format> format; // none: not a record
    std::string reason;                  // why not, when format is none
};

format_detection detect_record_format(std::span<const uint8_t> bytes);

const char *format_name(record_format format); // "JSON", "raw"

} // namespace zqtools
