// SPDX-License-Identifier: MIT
#include "config_record/record_file.h"

#include <string_view>

#include "config_record/buffer_allocation.h"
#include "config_record/general_section.h"
#include "config_record/record_checks.h"
#include "config_record/record_json.h"
#include "config_record/strings.h"

namespace zq::record {
namespace {

// Turns a file's bytes into a record and back, telling JSON from raw by the first byte after an
// optional byte-order mark and white space. A brace there sends the text to the JSON decoder;
// anything else must pass the raw length checks and then the string descriptor check. Failures
// come back as an empty optional, with a reason when the caller gave somewhere to put it. A record
// can also be condensed into one line of text for display.
std::string Bytes(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

bool IsJsonSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The offset of the first byte after a UTF-8 byte-order mark and white space.
std::size_t ContentStart(std::span<const std::uint8_t> bytes) {
    std::size_t first = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        first = 3;
    while (first < bytes.size() && IsJsonSpace(bytes[first]))
        ++first;
    return first;
}

// Shows the low eight bits only: 0x1209 would give "0x09", so callers split 16-bit values first.
std::string HexByte(unsigned value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[(value >> 4) & 0xF] + kDigits[value & 0xF];
}

// A string descriptor slot holds nothing (all zero) or a descriptor: bLength 2 + 2n with n up
// to 31, bDescriptorType 3.
std::optional<std::string> SlotProblem(const ConfigRecord &r, StringSlot slot) {
    const std::vector<std::uint8_t> bytes = r.Bytes(StringSlotOffset(slot), kStringSlotSize);
    // Tested before bytes[0] and bytes[1] are read below, so a slot outside a short record is not
    // judged.
    if (!r.Covers(StringSlotOffset(slot), kStringSlotSize))
        return std::nullopt; // beyond a short record: not part of it
    const std::uint8_t length = bytes[0];
    const std::uint8_t type = bytes[1];
    const std::string name = "string descriptor " + std::string(StringSlotName(slot));
    if (length == 0 && type == 0)
        return std::nullopt;
    if (type != kStringDescriptorType)
        return name + ": its type byte is " + HexByte(type) + ", not 0x03";
    // Length 0 with type 3 ends here too, because a slot counts as empty only when both of its
    // first two bytes are zero.
    if (length < 2 || length % 2 != 0 || length > kStringSlotSize)
        return name + ": its length byte " + std::to_string(length) +
               " is no descriptor length (2 to 64, even)";
    return std::nullopt;
}

} // namespace

const char *FileFormatName(FileFormat format) {
    return format == FileFormat::kJson ? "JSON" : "raw";
}

std::optional<std::string> KnownFieldProblem(const ConfigRecord &r) {
    for (StringSlot slot : kAllStringSlots) {
        if (auto problem = SlotProblem(r, slot))
            return problem;
    }
    return std::nullopt;
}

std::optional<RecordFile> ParseRecordFile(std::span<const std::uint8_t> bytes, std::string *reason) {
    auto refuse = [&](std::string why) -> std::optional<RecordFile> {
        if (reason != nullptr)
            *reason = std::move(why);
        return std::nullopt;
    };
    if (bytes.empty())
        return refuse("the file is empty");
    // Tested before any parsing, so the work done on a mistaken choice of file stays bounded.
    if (bytes.size() > kMaxRecordFileSize)
        return refuse("the file has " + Bytes(bytes.size()) + ", far more than a record in either format");
    const std::size_t start = ContentStart(bytes);
    if (start < bytes.size() && bytes[start] == '{') {
        std::string why;
        // The offset found above only selects the format. The parser gets the whole buffer, since
        // nlohmann skips a leading UTF-8 byte-order mark itself, and error positions then count
        // from the start of the file.
        auto record = RecordFromJson(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), &why);
        if (!record)
            return refuse("the file is JSON but no record as zq312ctl writes it: " + why);
        // The decoder's own range for record_length starts at 0, so the minimum that raw files
        // must meet is applied here.
        if (record->record_length() < kMinRecordLength)
            return refuse("its record_length is " + std::to_string(record->record_length()) +
                          "; a record has at least " + Bytes(kMinRecordLength));
        return RecordFile{*record, FileFormat::kJson};
    }
    std::string why;
    auto record = AcceptRecordFile(bytes, &why);
    if (!record)
        return refuse(why);
    if (auto problem = KnownFieldProblem(*record))
        return refuse("it is no configuration record: " + *problem);
    return RecordFile{*record, FileFormat::kRaw};
}

std::string RecordFileBytes(const ConfigRecord &record, FileFormat format) {
    if (format == FileFormat::kJson)
        return RecordToJson(record);
    const auto image = record.Image();
    return std::string(reinterpret_cast<const char *>(image.data()), image.size());
}

std::string RecordSummary(const ConfigRecord &r) {
    const int channels = ChannelCount(r);
    // Each ID is joined from two HexByte results, the second without its "0x": 0x1209 becomes
    // "0x12" and "09".
    return LayoutDescription(r) + "; serial number \"" +
           GetStringDescriptorUtf8(r, StringSlot::kSerialNumber) + "\"; vendor ID " +
           HexByte(VendorId(r) >> 8) + HexByte(VendorId(r) & 0xFF).substr(2) + ", product ID " +
           HexByte(ProductId(r) >> 8) + HexByte(ProductId(r) & 0xFF).substr(2) + "; " +
           std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

} // namespace zq::record
