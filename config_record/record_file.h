// SPDX-License-Identifier: MIT
// Configuration files as the configurator opens and saves them: the raw record (exactly
// record_length bytes, no header) or the JSON form that zq312ctl reads and writes
// (record_json.h). The format of a file is told from its content, never from its name: a JSON
// object (after an optional UTF-8 byte-order mark and white space), or else a raw record.
//
// A file is checked whole before anything of it is used: a raw file names its own length in its
// first word, holds exactly that many bytes (4 to 4064) and its string descriptors have the form
// every descriptor has (which bytes of any other kind almost never have); a JSON file must
// describe a record member by member. Codes without a list entry are a record's to hold: the
// pages show them as such.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "config_record/record.h"

namespace zq::record {

enum class FileFormat : std::uint8_t { kRaw, kJson };

// Files larger than this are no configuration record in either format.
inline constexpr std::size_t kMaxRecordFileSize = 4 * 1024 * 1024;

struct RecordFile {
    ConfigRecord record;
    FileFormat format;
};

// The record in a file's bytes, or nothing and the reason ("the file has 5000 bytes but its
// length word says 4064 bytes", "string descriptor manufacturer: ...", "general.vendor_id: ...").
std::optional<RecordFile> ParseRecordFile(std::span<const std::uint8_t> bytes, std::string *reason);

// The bytes a file of `format` holds for `record`: the raw image, or the JSON form.
std::string RecordFileBytes(const ConfigRecord &record, FileFormat format);

// Why a record's string descriptor slots hold something no descriptor is, or nothing when they
// do not.
std::optional<std::string> KnownFieldProblem(const ConfigRecord &record);

// What identifies a record at a glance: "4064 bytes, current layout; serial number "ZQ0001";
// vendor ID 0x1209, product ID 0x3124; 2 channels".
std::string RecordSummary(const ConfigRecord &record);

const char *FileFormatName(FileFormat format); // "raw", "JSON"

} // namespace zq::record
