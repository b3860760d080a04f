// SPDX-License-Identifier: MIT
// A channel's name and buffer sizes as its Channel Settings page shows them, and the way back
// into the record: only what differs from the record's own view is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config_record/field_checks.h"
#include "config_record/record.h"

namespace zq::record {

enum class ChannelField : int { kName, kBurstBuffer, kFifoBuffer };

struct ChannelView {
    std::u16string name;
    int burst_index = 2; // burst list index; -1 for a code the list does not hold
    int fifo_index = 2;  // FIFO list index; -1 for a code above 8
    friend bool operator==(const ChannelView &, const ChannelView &) = default;
};

// channel 0 to 3
ChannelView ViewChannel(const ConfigRecord &record, int channel);
// Every problem of the shown values (empty when they were applied); nothing is written when there
// is any.
std::vector<FieldError> ApplyChannel(ConfigRecord &record, int channel, const ChannelView &shown);

// What a list shows when the record holds a code it has no entry for: "code 3".
std::string UnlistedCodeText(unsigned code);

} // namespace zq::record
