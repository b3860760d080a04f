// SPDX-License-Identifier: MIT
// RecordHistory: the edits made to the record shown, one step per edit, for Undo and Redo. Each
// state is the whole record the pages show (what a write would send), so a step that changes
// several fields at once (a channel count: Channel Config, product ID, buffers and channel pages)
// goes back as one. A read, a load or a write starts a new history.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "config_record/record.h"

namespace orvane {

// What an edit changed, for the Edit menu ("Undo Serial Number") and for going back to it.
struct EditStep {
    QString what;               // "Serial Number", "Channel Config", "3 Fields"
    QString page;               // the page that shows it: "General Config"
    QString field;              // the label of the field to bring to the user
    std::vector<QString> paths; // the fields changed, by their names in the JSON form
};

// The step from `before` to `after`, named through the field catalogue.
EditStep DescribeEdit(const zq::record::ConfigRecord &before, const zq::record::ConfigRecord &after);

class RecordHistory {
public:
    // Forgets every step: `record` is what the pages show now.
    void Start(const zq::record::ConfigRecord &record);
    // Forgets everything (no record is shown).
    void Clear();

    // The pages show `record` after an edit. An edit of the same fields as the step just made
    // (typing on in one box) joins that step; an edit that undoes it removes it. A step named
    // `what` ("Revert All Changes") stands alone. False when the record did not change.
    bool Record(const zq::record::ConfigRecord &record, const QString &what = QString());

    bool CanUndo() const { return position_ > 0; }
    bool CanRedo() const { return position_ + 1 < states_.size(); }
    // The step Undo would take back, and the one Redo would make again; null when there is none.
    const EditStep *UndoStep() const { return CanUndo() ? &steps_[position_ - 1] : nullptr; }
    const EditStep *RedoStep() const { return CanRedo() ? &steps_[position_] : nullptr; }
    // One step back or forward: the record to show then. Null when there is no such step.
    const zq::record::ConfigRecord *Undo();
    const zq::record::ConfigRecord *Redo();
    // The record the pages show, as far as the history knows; null before Start.
    const zq::record::ConfigRecord *current() const {
        return states_.empty() ? nullptr : &states_[position_];
    }

private:
    std::vector<zq::record::ConfigRecord> states_; // states_[i + 1] is states_[i] after steps_[i]
    std::vector<EditStep> steps_;
    std::size_t position_ = 0; // the state shown
    bool joinable_ = false;    // the last step was just made (not undone or redone)
};

} // namespace orvane
