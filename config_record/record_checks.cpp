// SPDX-License-Identifier: MIT
#include "config_record/record_checks.h"

namespace zq::record {
namespace {

// Decides whether a byte buffer can be a configuration record by weighing the length word in its
// first two bytes against fixed limits and against the buffer's own size. Both public entry points
// share one routine and differ in the noun used in messages and in whether surplus bytes are
// refused. Reasons go through a pointer that may be null.
std::string Bytes(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::optional<ConfigRecord> Accept(std::span<const std::uint8_t> bytes, const char *source, bool exact,
                                   std::string *reason) {
    auto refuse = [&](std::string why) -> std::optional<ConfigRecord> {
        if (reason != nullptr)
            *reason = std::move(why);
        return std::nullopt;
    };
    if (bytes.empty())
        return refuse(std::string(source) + " is empty");
    if (bytes.size() < 2)
        return refuse(std::string(source) + " has 1 byte, too few for a record's length word");
    // The low byte comes first: bytes E0 0F give 0x0FE0, which is 4064, the largest length
    // accepted.
    const std::size_t length = static_cast<std::size_t>(bytes[0]) | (static_cast<std::size_t>(bytes[1]) << 8);
    if (length > kRecordCapacity) {
        return refuse("its length word says " + Bytes(length) + "; a record has at most " +
                      Bytes(kRecordCapacity));
    }
    if (length < kMinRecordLength) {
        return refuse("its length word says " + Bytes(length) + "; a record has at least " +
                      Bytes(kMinRecordLength));
    }
    if (bytes.size() < length) {
        return refuse(std::string(source) + " has " + Bytes(bytes.size()) + " but its length word says " +
                      Bytes(length) + ": it is cut short");
    }
    // Shorter input was refused above, so this catches surplus bytes only, such as a 5000-byte
    // file whose word says 4064.
    if (exact && bytes.size() != length) {
        return refuse(std::string(source) + " has " + Bytes(bytes.size()) + " but its length word says " +
                      Bytes(length));
    }
    std::string ignored;
    // Only the named length is passed on, so padding after a record in a reply does not enter it.
    return ConfigRecord::FromImage(bytes.first(length), &ignored);
}

} // namespace

std::optional<ConfigRecord> AcceptChipRecord(std::span<const std::uint8_t> reply, std::string *reason) {
    return Accept(reply, "the reply", false, reason);
}

std::optional<ConfigRecord> AcceptRecordFile(std::span<const std::uint8_t> file, std::string *reason) {
    return Accept(file, "the file", true, reason);
}

std::string LayoutDescription(const ConfigRecord &record) {
    return Bytes(record.record_length()) +
           (record.layout() == Layout::kCurrent ? ", current layout" : ", legacy layout");
}

} // namespace zq::record
