// SPDX-License-Identifier: MIT
#include "tools/record_files.h"
#include "tools/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config_record/layout.h"
#include "config_record/record_json.h"

namespace zqtools {
namespace {

// A record is at most 4064 bytes; its JSON form a few hundred kilobytes at most.
constexpr size_t file_limit = 4 * 1024 * 1024;

} // namespace

// Works in three steps: detect the format, decode with the decoder for that format, then check the
// record length. *error is written only when the result is nullopt.
std::optional<zq::record::ConfigRecord> parse_record(std::span<const uint8_t> bytes, const std::string &name,
                                                     std::string *error) {
    const format_detection detected = detect_record_format(bytes);
    if (!detected.format) {
        *error = name + " is not a configuration record: " + detected.reason;
        return std::nullopt;
    }
    std::string reason;
    std::optional<zq::record::ConfigRecord> record;
    if (*detected.format == record_format::json)
        record = zq::record::RecordFromJson(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), &reason);
    else
        record = zq::record::ConfigRecord::FromImage(bytes, &reason);
    if (!record) {
        *error = name + " (" + format_name(*detected.format) + "): " + reason;
        return std::nullopt;
    }
    // Detection has already matched a raw file's size to one of these lengths, so this matters
    // mainly for JSON, whose record_length field could hold another number. Later code, such as
    // the write command, counts on this check.
    const auto length = record->record_length();
    if (length != zq::record::kRecordCapacity && length != zq::record::kLegacyRecordSize) {
        *error = name + " (" + format_name(*detected.format) + "): record_length " + std::to_string(length) +
                 " is neither " + std::to_string(zq::record::kRecordCapacity) + " (current layout) nor " +
                 std::to_string(zq::record::kLegacyRecordSize) + " (legacy layout)";
        return std::nullopt;
    }
    return record;
}

std::optional<zq::record::ConfigRecord> load_record_file(const std::string &path, std::string *error) {
    const std::optional<std::vector<uint8_t>> bytes = read_input_file(path, file_limit, error);
    if (!bytes)
        return std::nullopt;
    const std::string name = input_name(path);
    // The reader is given the same limit, but the size is checked here as well, so oversized input
    // is refused before any parsing.
    if (bytes->size() > file_limit) {
        *error = name + " is not a configuration record: it is larger than " + std::to_string(file_limit) +
                 " bytes";
        return std::nullopt;
    }
    return parse_record(*bytes, name, error);
}

std::string record_bytes(const zq::record::ConfigRecord &record, record_format format) {
    if (format == record_format::json)
        return zq::record::RecordToJson(record);
    // The image is kept in a local so that the pointer stays valid while the string copies it. The
    // size is passed explicitly because a raw record can contain zero bytes.
    const auto image = record.Image();
    return std::string(reinterpret_cast<const char *>(image.data()), image.size());
}

record_format format_for_name(const std::string &path) {
    // A shorter name cannot end in ".json", and substr below would get a wrapped-around start
    // position. This also makes "-" raw, so callers that want JSON on standard output must choose
    // it themselves.
    if (path.size() < 5)
        return record_format::raw;
    std::string suffix = path.substr(path.size() - 5);
    // Only ASCII letters are lowered, independent of the locale: "BOARD.JSON" counts as JSON.
    for (char &c : suffix)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return suffix == ".json" ? record_format::json : record_format::raw;
}

} // namespace zqtools
