// SPDX-License-Identifier: MIT
// A channel's control block as its advanced pages show it, and the way back into the record:
// the Read/Write flags of the Controls page and the ranges of the two settings pages. As with
// every view, applying writes only what differs from the record's own view, after checking it
// against the range of the field it goes into.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config_record/control_blocks.h"
#include "config_record/field_checks.h"
#include "config_record/record.h"

namespace zq::record {

// Writes the flags (StoreControlFlags) only when they differ from what the block gives back.
void ApplyControlFlags(ConfigRecord &record, int channel, const ControlFlags &shown);

// Default, resolution ("Steps"), minimum and maximum of one lane of a range field. A field with
// a single value (roll_abs) shows it in all four; only the first is taken back.
using RangeTexts = std::array<std::string, 4>;

struct RangeRowView {
    const RangeField *field;
    int lane;
    RangeTexts texts;
};

enum class RangeSettingsField : int { kCell, kPowerLineFrequency }; // kCell: row and column

// The values a field of its width and sign holds.
std::pair<std::int64_t, std::int64_t> RangeLimits(const RangeField &field);

RangeTexts ViewRange(const ConfigRecord &record, int channel, const RangeField &field, int lane);
// The power line frequency list index; -1 for a code the list does not hold.
int ViewPowerLineFrequency(const ConfigRecord &record, int channel);

// Every problem of the shown rows (empty when they were applied); nothing is written when there is
// any. The camera settings page also writes byte 15 of the block as 0 when it writes anything.
std::vector<FieldError> ApplyCameraSettings(ConfigRecord &record, int channel,
                                            std::span<const RangeRowView> rows);
std::vector<FieldError> ApplyProcessingSettings(ConfigRecord &record, int channel,
                                                std::span<const RangeRowView> rows, int power_line_index);

} // namespace zq::record
