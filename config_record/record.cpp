// SPDX-License-Identifier: MIT
#include "config_record/record.h"

#include <algorithm>
#include <stdexcept>

namespace zq::record {
namespace {

// Keeps a record in a fixed 4064-byte buffer and gates byte access by limit_. FromImage and Blank
// set limit_ to the length word; RecordBuilder widens it to the whole buffer while fields are
// filled in, and Finish narrows it again in the copy it hands out. Bad input data comes back as
// nullopt with a reason, which callers may decline by passing null, while misuse such as a field
// width of 5 throws.
void SetError(std::string *error, std::string text) {
    if (error != nullptr)
        *error = std::move(text);
}

} // namespace

std::optional<std::size_t> ConfigRecord::LengthFromHeader(std::span<const std::uint8_t> first_bytes,
                                                          std::string *error) {
    if (first_bytes.size() < 2) {
        SetError(error, "record image of " + std::to_string(first_bytes.size()) +
                            " bytes is too short to hold its length word");
        return std::nullopt;
    }
    // Low byte first: 0xD0 0x0A gives 0x0AD0, which is 2768.
    const std::size_t length =
        static_cast<std::size_t>(first_bytes[0]) | (static_cast<std::size_t>(first_bytes[1]) << 8);
    if (length > kRecordCapacity) {
        SetError(error, "record length word " + std::to_string(length) + " is above " +
                            std::to_string(kRecordCapacity) + " bytes");
        return std::nullopt;
    }
    return length;
}

std::optional<ConfigRecord> ConfigRecord::FromImage(std::span<const std::uint8_t> bytes, std::string *error) {
    const std::optional<std::size_t> header = LengthFromHeader(bytes, error);
    if (!header)
        return std::nullopt;
    const std::size_t length = *header;
    if (bytes.size() < length) {
        SetError(error, "record image has " + std::to_string(bytes.size()) +
                            " bytes but its length word names " + std::to_string(length));
        return std::nullopt;
    }
    ConfigRecord record;
    // The length word always stays in the buffer, even for a record shorter than 2 bytes.
    record.image_[0] = bytes[0];
    record.image_[1] = bytes[1];
    // Input past length is not copied and the rest of the buffer stays zero. The defaulted
    // operator== compares the whole buffer, so stray trailing bytes would make equal records
    // differ.
    std::copy_n(bytes.begin(), length, record.image_.begin());
    record.limit_ = length;
    return record;
}

ConfigRecord ConfigRecord::Blank(std::uint16_t record_length) {
    if (record_length > kRecordCapacity) {
        throw std::invalid_argument("record length " + std::to_string(record_length) + " is above " +
                                    std::to_string(kRecordCapacity));
    }
    ConfigRecord record;
    record.image_[0] = static_cast<std::uint8_t>(record_length & 0xFF);
    record.image_[1] = static_cast<std::uint8_t>(record_length >> 8);
    record.limit_ = record_length;
    return record;
}

std::uint16_t ConfigRecord::record_length() const {
    // Taken from the image and not from limit_, so a record still inside a RecordBuilder already
    // reports its final length and layout.
    return static_cast<std::uint16_t>(image_[0] | (image_[1] << 8));
}

std::span<const std::uint8_t> ConfigRecord::Image() const {
    return std::span<const std::uint8_t>(image_.data(), record_length());
}

bool ConfigRecord::Covers(std::size_t offset, std::size_t width) const {
    const std::size_t length = record_length();
    // Subtracting instead of adding offset + width avoids wraparound for huge arguments; the first
    // test keeps the subtraction from going below zero.
    return offset <= length && width <= length - offset;
}

bool ConfigRecord::CanWrite(std::size_t offset, std::size_t width) const {
    // Uses limit_ where Covers uses the length word, so the two answer differently while a
    // RecordBuilder has the limit widened.
    return offset >= 2 && offset <= limit_ && width <= limit_ - offset;
}

std::uint32_t ConfigRecord::ReadLe(std::size_t offset, std::size_t width) const {
    if (width == 0 || width > 4)
        throw std::invalid_argument("field width must be 1 to 4 bytes");
    std::uint32_t value = 0;
    // Each byte is judged on its own, so a field straddling the end keeps its low part: with
    // limit_ 5, a 2-byte read at 4 returns just byte 4.
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t at = offset + i;
        // The length word is readable even when the record is shorter than it.
        const bool inside = at < limit_ || at < 2;
        if (inside && at < kRecordCapacity)
            value |= static_cast<std::uint32_t>(image_[at]) << (8 * i);
    }
    return value;
}

bool ConfigRecord::WriteLe(std::size_t offset, std::size_t width, std::uint32_t value) {
    if (width == 0 || width > 4)
        throw std::invalid_argument("field width must be 1 to 4 bytes");
    bool complete = true;
    // A failed write can be partial: with limit_ 5, storing 0x1234 at 4 puts 0x34 there, drops
    // 0x12 and returns false. Ask CanWrite first when it must be all or nothing.
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t at = offset + i;
        if (Writable(at)) {
            image_[at] = static_cast<std::uint8_t>(value >> (8 * i));
        } else {
            complete = false;
        }
    }
    return complete;
}

std::vector<std::uint8_t> ConfigRecord::Bytes(std::size_t offset, std::size_t count) const {
    std::vector<std::uint8_t> out(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Byte(offset + i);
    return out;
}

bool ConfigRecord::PutBytes(std::size_t offset, std::span<const std::uint8_t> bytes) {
    bool complete = true;
    // SetByte stands left of && so that the remaining bytes are still attempted after one has
    // failed.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        complete = SetByte(offset + i, bytes[i]) && complete;
    return complete;
}

RecordBuilder::RecordBuilder(std::uint16_t record_length)
    : record_(ConfigRecord::Blank(record_length)), length_(record_length) {
    record_.limit_ = kRecordCapacity;
}

std::optional<ConfigRecord> RecordBuilder::Finish(std::string *error) {
    // Bytes 0 and 1 are skipped because they hold the length word. A zero written beyond the
    // length passes, since a read there yields 0 anyway.
    for (std::size_t at = std::max<std::size_t>(length_, 2); at < kRecordCapacity; ++at) {
        if (record_.image_[at] != 0) {
            SetError(error, "byte " + std::to_string(at) + " lies beyond record_length " +
                                std::to_string(length_) + " and cannot hold a value");
            return std::nullopt;
        }
    }
    // Only the copy gets the narrow limit; the builder's own record stays fully writable. limit_
    // takes part in operator==, so without this step the result would not equal the same record
    // loaded by FromImage.
    ConfigRecord done = record_;
    done.limit_ = length_;
    return done;
}

} // namespace zq::record
