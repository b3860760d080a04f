// SPDX-License-Identifier: MIT
#include "tools/record_format.h"

#include "config_record/layout.h"

namespace zqtools {
namespace {

// Decides from the bytes alone whether they are a JSON object, a raw record or neither. JSON is
// tried first, then the length word, and the remaining checks only choose the most helpful reason
// for a refusal.
bool is_json_space(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

format_detection detect_record_format(std::span<const uint8_t> bytes) {
    using zq::record::kLegacyRecordSize;
    using zq::record::kRecordCapacity;
    if (bytes.empty())
        return {std::nullopt, "it is empty"};

    // The mark and white space are skipped only for the JSON test; the length word is still read
    // from byte 0.
    size_t first = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        first = 3;
    while (first < bytes.size() && is_json_space(bytes[first]))
        ++first;
    if (first < bytes.size() && bytes[first] == '{')
        return {record_format::json, {}};

    if (bytes.size() >= 2) {
        // The low byte comes first: E0 0F gives 0xE0 + 0x0F * 256 = 4064. Neither accepted length
        // starts with a byte that is a brace, white space or the mark's first byte, so the JSON
        // test cannot claim a valid raw record.
        const size_t length = static_cast<size_t>(bytes[0]) | static_cast<size_t>(bytes[1]) << 8;
        if (length == kRecordCapacity || length == kLegacyRecordSize) {
            // A known length with the wrong file size is most likely a truncated or extended
            // record, so the reason names both sizes.
            if (bytes.size() == length)
                return {record_format::raw, {}};
            return {std::nullopt, "its length word names a " + std::to_string(length) +
                                      "-byte record but it holds " + std::to_string(bytes.size()) + " bytes"};
        }
    }
    if (first < bytes.size() && (bytes[first] == '[' || bytes[first] == '"'))
        return {std::nullopt,
                "it is JSON but not an object; a record in JSON is an object as 'zq312ctl read' writes it"};
    return {std::nullopt,
            "it is neither a JSON object nor a raw record (a raw record starts with its length, " +
                std::to_string(kRecordCapacity) + " or " + std::to_string(kLegacyRecordSize) +
                ", as a little-endian word and holds exactly that many bytes)"};
}

const char *format_name(record_format format) {
    return format == record_format::json ? "JSON" : "raw";
}

} // namespace zqtools
