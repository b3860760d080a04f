// SPDX-License-Identifier: MIT
#include "config_record/channel_edit.h"

#include "config_record/buffer_allocation.h"
#include "config_record/strings.h"

namespace zq::record {

// Turns one channel's name and buffer codes into the values a page shows, and puts edited values
// back. ApplyChannel takes a fresh view of the record and compares member by member, so a member
// that was not edited is not written. The name's length is checked ahead of the first write.
ChannelView ViewChannel(const ConfigRecord &r, int channel) {
    ChannelView v;
    v.name = GetStringDescriptor(r, ChannelNameSlot(channel));
    v.burst_index = BurstCodeToIndex(BurstAlloc(r, channel)).value_or(-1);
    v.fifo_index = FifoCodeToIndex(FifoAlloc(r, channel)).value_or(-1);
    return v;
}

std::vector<FieldError> ApplyChannel(ConfigRecord &r, int channel, const ChannelView &shown) {
    const ChannelView was = ViewChannel(r, channel);
    if (shown.name != was.name && shown.name.size() > kMaxStringUnits) {
        FieldError error;
        error.field = static_cast<int>(ChannelField::kName);
        error.message = "Enter at most " + std::to_string(kMaxStringUnits) + " characters.";
        error.caption = "Orvane";
        return {error};
    }
    auto beyond = [&](ChannelField field) {
        return std::vector<FieldError>{BeyondRecordError(static_cast<int>(field), r.record_length())};
    };
    if (shown.fifo_index != was.fifo_index) {
        // An index without a list entry, such as -1, yields no code and the record keeps its own.
        // A burst code of 3 is shown as -1 and stays 3 until a listed entry is chosen.
        if (const auto code = FifoIndexToCode(shown.fifo_index)) {
            if (!SetFifoAlloc(r, channel, *code))
                return beyond(ChannelField::kFifoBuffer);
        }
    }
    if (shown.burst_index != was.burst_index) {
        if (const auto code = BurstIndexToCode(shown.burst_index)) {
            if (!SetBurstAlloc(r, channel, *code))
                return beyond(ChannelField::kBurstBuffer);
        }
    }
    if (shown.name != was.name) {
        std::string ignored;
        // The text PutStringDescriptor hands back is dropped; a failure is reported as a field
        // beyond the record.
        if (!PutStringDescriptor(r, ChannelNameSlot(channel), shown.name, &ignored))
            return beyond(ChannelField::kName);
    }
    return {};
}

std::string UnlistedCodeText(unsigned code) {
    return "code " + std::to_string(code);
}

} // namespace zq::record
