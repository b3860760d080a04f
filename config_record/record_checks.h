// SPDX-License-Identifier: MIT
// Whether a byte image is a configuration record at all, before anything of it is shown: a
// record names its own length in its first word, holds at least that word and one field, and
// at most the 4064 bytes of the current layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "config_record/record.h"

namespace zq::record {

inline constexpr std::size_t kMinRecordLength = 4;

// A record as the chip sent it (the reply may be longer than the record): refused when the
// length word is below 4 or above 4064, or when fewer bytes came than it names.
std::optional<ConfigRecord> AcceptChipRecord(std::span<const std::uint8_t> reply, std::string *reason);
// A configuration file: the same rules, and the file holds exactly the record, so a file that
// is longer or shorter than its length word says is refused too.
std::optional<ConfigRecord> AcceptRecordFile(std::span<const std::uint8_t> file, std::string *reason);

// "4064 bytes, current layout" or "2768 bytes, legacy layout".
std::string LayoutDescription(const ConfigRecord &record);

} // namespace zq::record
