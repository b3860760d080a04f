// SPDX-License-Identifier: MIT
// The record the configurator works on and where it came from.
//
// The baseline is the record as its source holds it: the chip it was read from (or last written
// to), or the file it was loaded from. The pages show the baseline with the user's edits on top;
// what differs from it is marked, and writing or saving gathers the pages into a copy of it. The
// baseline changes only as a whole: when a record is read, loaded or written, and when a record
// that came from a file is saved (the file on disk then holds it). Saving a record that came from
// a chip leaves the baseline alone, because the chip still holds the old one.
#pragma once

#include <QString>
#include <optional>

#include "config_record/record.h"
#include "config_record/record_file.h"
#include "configurator/device/chip_identity.h"

namespace orvane {

enum class RecordSource { kNone, kChip, kFile };
// How the chip came to hold the baseline: read from it, or written to it and read back.
enum class ChipRecordOrigin { kRead, kWritten };

class RecordStore {
public:
    bool has_record() const { return baseline_.has_value(); }
    const zq::record::ConfigRecord &baseline() const { return *baseline_; }
    // The layout flag: true while the record is in the current layout (and before any).
    bool is_current_layout() const {
        return !baseline_ || baseline_->layout() == zq::record::Layout::kCurrent;
    }

    RecordSource source() const { return source_; }
    // The chip the record came from or was written to, when the source is a chip.
    const ChipIdentity &chip() const { return chip_; }
    // The file the record came from, when the source is a file.
    const QString &file() const { return file_; }
    // The last file the record was saved to since it came from its source; empty when none.
    const QString &saved_to() const { return saved_to_; }

    void AdoptFromChip(zq::record::ConfigRecord record, ChipIdentity chip, ChipRecordOrigin origin);
    // Whether the baseline was written to the chip (rather than read from it).
    bool chip_written() const {
        return source_ == RecordSource::kChip && origin_ == ChipRecordOrigin::kWritten;
    }
    void AdoptFromFile(zq::record::ConfigRecord record, QString path);
    // After `record` was saved to `path`.
    void NoteSaved(const zq::record::ConfigRecord &record, const QString &path);

private:
    std::optional<zq::record::ConfigRecord> baseline_;
    RecordSource source_ = RecordSource::kNone;
    ChipIdentity chip_;
    ChipRecordOrigin origin_ = ChipRecordOrigin::kRead;
    QString file_;
    QString saved_to_;
};

} // namespace orvane
