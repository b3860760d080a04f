// SPDX-License-Identifier: MIT
#include "configurator/device/record_history.h"

#include "config_record/buffer_allocation.h"
#include "configurator/device/change_review.h"

namespace orvane {

// Every changed path goes into the step, even when a differing channel count replaces the field
// name with "Channel Config", because Record compares paths to decide whether edits join.
EditStep DescribeEdit(const zq::record::ConfigRecord &before, const zq::record::ConfigRecord &after) {
    EditStep step;
    const std::vector<ReviewChange> changes = ReviewChanges(before, after);
    for (const ReviewChange &change : changes)
        step.paths.push_back(change.path);
    if (zq::record::ChannelCount(before) != zq::record::ChannelCount(after)) {
        step.what = step.field = QStringLiteral("Channel Config");
        step.page = QStringLiteral("General Config");
        return step;
    }
    if (changes.empty())
        return step;
    step.page = changes.front().page;
    step.field = changes.front().field;
    bool one_field = true;
    for (const ReviewChange &change : changes)
        one_field = one_field && change.field == step.field && change.page == step.page;
    // Page and field stay those of the first change; three changes across different fields read "3
    // Fields".
    step.what = one_field ? step.field : QStringLiteral("%1 Fields").arg(changes.size());
    return step;
}

// Once started, states_ holds one more entry than steps_: steps_[i] leads from states_[i] to
// states_[i + 1], and position_ indexes the current state.
void RecordHistory::Start(const zq::record::ConfigRecord &record) {
    states_.assign(1, record);
    steps_.clear();
    position_ = 0;
    joinable_ = false;
}

void RecordHistory::Clear() {
    states_.clear();
    steps_.clear();
    position_ = 0;
    joinable_ = false;
}

bool RecordHistory::Record(const zq::record::ConfigRecord &record, const QString &what) {
    // An unchanged record returns before the erasures below, so it leaves the redo steps intact.
    if (states_.empty() || record == states_[position_])
        return false;
    states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(position_ + 1), states_.end());
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(position_), steps_.end());
    EditStep step = DescribeEdit(states_[position_], record);
    // A named step stands alone: it neither joins the previous edit nor lets the next one join it.
    if (!what.isEmpty()) {
        step.what = what;
        states_.push_back(record);
        steps_.push_back(std::move(step));
        ++position_;
        joinable_ = false;
        return true;
    }
    if (joinable_ && position_ > 0) {
        const zq::record::ConfigRecord &before = states_[position_ - 1];
        // Editing a value from 5 to 6 and back to 5 removes the step rather than recording a
        // second one.
        if (record == before) {
            states_.pop_back();
            steps_.pop_back();
            --position_;
            joinable_ = false;
            return true;
        }
        EditStep joined = DescribeEdit(before, record);
        // Successive edits of the same paths become one step: 1 to 12 to 123 undoes straight to 1.
        // The joined paths must match too, since a joint edit may have put one field back.
        if (step.paths == steps_.back().paths && joined.paths == step.paths) {
            states_.back() = record;
            steps_.back() = std::move(joined);
            return true;
        }
    }
    states_.push_back(record);
    steps_.push_back(std::move(step));
    ++position_;
    joinable_ = true;
    return true;
}

// The pointer refers into states_, so use it before Record, Start or Clear changes the history.
// Clearing joinable_ makes the next edit a new step.
const zq::record::ConfigRecord *RecordHistory::Undo() {
    if (!CanUndo())
        return nullptr;
    --position_;
    joinable_ = false;
    return &states_[position_];
}

const zq::record::ConfigRecord *RecordHistory::Redo() {
    if (!CanRedo())
        return nullptr;
    ++position_;
    joinable_ = false;
    return &states_[position_];
}

} // namespace orvane
