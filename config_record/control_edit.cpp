// SPDX-License-Identifier: MIT
#include "config_record/control_edit.h"

#include <limits>
#include <vector>

#include "config_record/display_texts.h"

namespace zq::record {
namespace {

// A single-value field is compared by its first text alone, since only that one is taken back; an
// edit in the other three columns then counts as no change.
bool SameValues(const RangeField &field, const RangeTexts &a, const RangeTexts &b) {
    return field.values == 1 ? a[0] == b[0] : a == b;
}

// Checks and writes the rows that changed; *written tells whether anything was. Nothing is
// written when any value is refused; every refused value is answered.
std::vector<FieldError> ApplyRows(ConfigRecord &r, int channel, std::span<const RangeRowView> rows,
                                  bool *written) {
    // Holds a parsed row until all rows have been checked. The pointer leads into the caller's
    // rows, which gives the row's index later.
    struct Pending {
        const RangeRowView *row;
        std::array<std::int64_t, 4> values;
    };
    std::vector<Pending> pending;
    std::vector<FieldError> errors;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RangeRowView &row = rows[i];
        const RangeTexts was = ViewRange(r, channel, *row.field, row.lane);
        // The comparison is between texts, so a number spelt differently from std::to_string's
        // form counts as changed and goes through parsing.
        if (SameValues(*row.field, row.texts, was))
            continue;
        const auto [low, high] = RangeLimits(*row.field);
        Pending p{&row, {}};
        const int columns = row.field->values == 1 ? 1 : 4;
        for (int c = 0; c < columns; ++c) {
            const auto value = ParseDecimal(row.texts[static_cast<std::size_t>(c)], low, high);
            if (!value) {
                FieldError error = RangeError(static_cast<int>(RangeSettingsField::kCell), low, high);
                error.row = static_cast<int>(i);
                error.column = c;
                errors.push_back(std::move(error));
                // Goes on to the next column, so a row with two bad cells yields two errors. The
                // row still joins pending, but the return on errors below comes before the write
                // loop.
                continue;
            }
            p.values[static_cast<std::size_t>(c)] = *value;
        }
        pending.push_back(p);
    }
    if (!errors.empty())
        return errors;
    for (const Pending &p : pending) {
        const RangeField &field = *p.row->field;
        bool stored = true;
        if (field.values == 1) {
            stored = SetRangeValue(r, channel, field, 0, p.values[0]);
        } else {
            stored = SetRange(r, channel, field, {p.values[0], p.values[1], p.values[2], p.values[3]},
                              p.row->lane);
        }
        if (!stored) {
            FieldError error =
                BeyondRecordError(static_cast<int>(RangeSettingsField::kCell), r.record_length());
            // The distance from the start of the span is the row's index, which pending itself
            // doesn't keep because unchanged rows were skipped.
            error.row = static_cast<int>(p.row - rows.data());
            return {error};
        }
    }
    *written = !pending.empty();
    return {};
}

} // namespace

void ApplyControlFlags(ConfigRecord &r, int channel, const ControlFlags &shown) {
    // Storing rebuilds the bmControls fields from the flags alone, so an unconditional store could
    // alter bits there even when the user changed nothing.
    if (!(shown == LoadControlFlags(r, channel)))
        StoreControlFlags(r, channel, shown);
}

std::pair<std::int64_t, std::int64_t> RangeLimits(const RangeField &field) {
    // Two signed bytes give -32768 to 32767, two unsigned bytes 0 to 65535. The shifts are done in
    // 64 bits because four unsigned bytes need 1 << 32, too wide for a 32-bit int.
    const int bits = 8 * field.width;
    if (field.is_signed)
        return {-(std::int64_t{1} << (bits - 1)), (std::int64_t{1} << (bits - 1)) - 1};
    return {0, (std::int64_t{1} << bits) - 1};
}

RangeTexts ViewRange(const ConfigRecord &r, int channel, const RangeField &field, int lane) {
    // Such a field has only index 0, so it is read directly instead of through GetRange, which
    // fills four items.
    if (field.values == 1) {
        const std::string value = std::to_string(GetRangeValue(r, channel, field, 0));
        return {value, value, value, value};
    }
    const Range range = GetRange(r, channel, field, lane);
    return {std::to_string(range.default_value), std::to_string(range.resolution),
            std::to_string(range.minimum), std::to_string(range.maximum)};
}

int ViewPowerLineFrequency(const ConfigRecord &r, int channel) {
    const auto code = static_cast<unsigned>(GetPowerLineFrequency(r, channel));
    // The list has three entries: code 2 gives index 2, code 3 gives -1.
    return code < texts::kPowerLineFrequency.size() ? static_cast<int>(code) : -1;
}

std::vector<FieldError> ApplyCameraSettings(ConfigRecord &r, int channel,
                                            std::span<const RangeRowView> rows) {
    bool written = false;
    std::vector<FieldError> errors = ApplyRows(r, channel, rows, &written);
    // With no changed row, byte 15 keeps whatever it held.
    if (errors.empty() && written)
        SetControlReservedByte15(r, channel, 0);
    return errors;
}

std::vector<FieldError> ApplyProcessingSettings(ConfigRecord &r, int channel,
                                                std::span<const RangeRowView> rows, int power_line_index) {
    bool written = false;
    std::vector<FieldError> errors = ApplyRows(r, channel, rows, &written);
    if (!errors.empty())
        return errors;
    // A negative index leaves the stored code alone, so an unlisted code, viewed as -1, survives
    // applying the page. Picking index 1 over it differs from -1 and is written.
    if (power_line_index >= 0 && power_line_index != ViewPowerLineFrequency(r, channel)) {
        if (!SetPowerLineFrequency(r, channel, static_cast<PowerLineFrequency>(power_line_index))) {
            errors.push_back(BeyondRecordError(static_cast<int>(RangeSettingsField::kPowerLineFrequency),
                                               r.record_length()));
        }
    }
    return errors;
}

} // namespace zq::record
