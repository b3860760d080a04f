// SPDX-License-Identifier: MIT
// ConfigRecord: the byte image of one ZQ312 configuration record.
//
// The image is a 4064-byte buffer whose first little-endian word is the record's length. A record
// never holds more than 4064 bytes: images whose length word is larger are refused. A record with
// a shorter length word (legacy) only owns its first record_length bytes; reads of bytes beyond it
// yield 0 and writes there are not carried out (the writer reports false), so nothing outside the
// record is ever touched. The length word itself is never changed after construction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config_record/layout.h"

namespace zq::record {

class ConfigRecord {
public:
    // Takes a record as the chip or a configuration file delivers it. Refused (nullopt, reason in
    // *error) when fewer than 2 bytes are given, when the length word is above 4064, or when fewer
    // bytes are given than the length word names. Bytes after record_length are ignored.
    static std::optional<ConfigRecord> FromImage(std::span<const std::uint8_t> bytes, std::string *error);

    // The record length named by the first bytes of a reply, checked before anything is read into
    // a record buffer: nullopt (reason in *error) for fewer than 2 bytes or a word above 4064.
    static std::optional<std::size_t> LengthFromHeader(std::span<const std::uint8_t> first_bytes,
                                                       std::string *error);

    // An all-zero record with the given length word. Throws std::invalid_argument above 4064.
    static ConfigRecord Blank(std::uint16_t record_length);

    std::uint16_t record_length() const;
    Layout layout() const { return LayoutForLength(record_length()); }

    // Exactly record_length bytes: what is sent to the chip and written to a file.
    std::span<const std::uint8_t> Image() const;

    // True when bytes [offset, offset + width) all lie inside the record.
    bool Covers(std::size_t offset, std::size_t width) const;

    // Little-endian unsigned integer of 1 to 4 bytes. Bytes outside the record read as 0.
    std::uint32_t ReadLe(std::size_t offset, std::size_t width) const;
    // Stores the low 8 × width bits of value. Bytes outside the record, and the length word, are
    // left alone; the result is false when any byte could not be stored.
    bool WriteLe(std::size_t offset, std::size_t width, std::uint32_t value);

    // True when every byte of [offset, offset + width) may be written (inside the record, not the
    // length word).
    bool CanWrite(std::size_t offset, std::size_t width) const;

    std::uint8_t Byte(std::size_t offset) const { return static_cast<std::uint8_t>(ReadLe(offset, 1)); }
    bool SetByte(std::size_t offset, std::uint8_t value) { return WriteLe(offset, 1, value); }

    std::vector<std::uint8_t> Bytes(std::size_t offset, std::size_t count) const;
    bool PutBytes(std::size_t offset, std::span<const std::uint8_t> bytes);

    friend bool operator==(const ConfigRecord &, const ConfigRecord &) = default;

private:
    friend class RecordBuilder;
    ConfigRecord() = default;

    bool Writable(std::size_t offset) const { return offset >= 2 && offset < limit_; }

    std::array<std::uint8_t, kRecordCapacity> image_{};
    std::size_t limit_ = 0; // bytes that may be read and written: record_length, at most 4064
};

// Used only by decoders that assemble a record field by field: lets them write the whole 4064-byte
// buffer and then checks that nothing landed beyond record_length.
class RecordBuilder {
public:
    explicit RecordBuilder(std::uint16_t record_length); // throws std::invalid_argument above 4064
    ConfigRecord &record() { return record_; }
    // The finished record; nullopt (with the first offending offset in *error) when a field
    // beyond record_length was given a non-zero value.
    std::optional<ConfigRecord> Finish(std::string *error);

private:
    ConfigRecord record_;
    std::size_t length_;
};

} // namespace zq::record
