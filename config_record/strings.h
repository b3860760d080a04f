// SPDX-License-Identifier: MIT
// USB string descriptor slots of the record. Each slot is 64 bytes: bLength = 2 + 2n, type 3,
// then n UTF-16LE code units (n at most 31) and zeros. Six slots have a second copy in
// string_table_copy; writers fill both, readers use string_table only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config_record/record.h"

namespace zq::record {

enum class StringSlot : std::uint8_t {
    kManufacturer,
    kProduct,
    kChannel1Name,
    kChannel2Name,
    kChannel3Name,
    kChannel4Name,
    kSerialNumber,
};

inline constexpr std::size_t kStringSlotCount = 7;
inline constexpr std::size_t kStringSlotSize = 64;
inline constexpr std::size_t kMaxStringUnits = 31;
inline constexpr std::uint8_t kStringDescriptorType = 3;

inline constexpr std::array<StringSlot, kStringSlotCount> kAllStringSlots{
    StringSlot::kManufacturer, StringSlot::kProduct,      StringSlot::kChannel1Name,
    StringSlot::kChannel2Name, StringSlot::kChannel3Name, StringSlot::kChannel4Name,
    StringSlot::kSerialNumber};

StringSlot ChannelNameSlot(int channel); // channel 0 to 3
std::size_t StringSlotOffset(StringSlot slot);
std::optional<std::size_t> StringCopyOffset(StringSlot slot); // none for the serial number
std::string_view StringSlotName(StringSlot slot);             // "manufacturer", "channel_1_name", ...

// Writes the slot and its copy. Text of more than 31 code units, or a slot that lies beyond
// record_length, is refused: false, the reason in *error, and the record is not touched.
bool PutStringDescriptor(ConfigRecord &r, StringSlot slot, std::u16string_view text, std::string *error);
// The slot's text from string_table: bLength - 2 bytes from byte 2, at most 62; a bLength below 2
// gives empty text, an odd byte count drops the last byte.
std::u16string GetStringDescriptor(const ConfigRecord &r, StringSlot slot);

// UTF-8 forms for front ends. Invalid UTF-8 is refused like an over-long text.
bool PutStringDescriptorUtf8(ConfigRecord &r, StringSlot slot, std::string_view text, std::string *error);
std::string GetStringDescriptorUtf8(const ConfigRecord &r, StringSlot slot);

// Conversions. Utf16ToUtf8 turns unpaired surrogates into U+FFFD and then reports lossless = false.
bool Utf8ToUtf16(std::string_view in, std::u16string *out, std::string *error);
std::string Utf16ToUtf8(std::u16string_view in, bool *lossless = nullptr);

} // namespace zq::record
