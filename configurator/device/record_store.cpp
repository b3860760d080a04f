// SPDX-License-Identifier: MIT
#include "configurator/device/record_store.h"

namespace orvane {

// Each adopt call replaces the baseline, its source and that source's details together and forgets
// the last save, so the getters describe one source at a time.
void RecordStore::AdoptFromChip(zq::record::ConfigRecord record, ChipIdentity chip, ChipRecordOrigin origin) {
    baseline_ = std::move(record);
    source_ = RecordSource::kChip;
    origin_ = origin;
    chip_ = std::move(chip);
    file_.clear();
    saved_to_.clear();
}

void RecordStore::AdoptFromFile(zq::record::ConfigRecord record, QString path) {
    baseline_ = std::move(record);
    source_ = RecordSource::kFile;
    // `origin_` keeps its old value here; chip_written() tests `source_` first.
    chip_ = ChipIdentity{};
    file_ = std::move(path);
    saved_to_.clear();
}

void RecordStore::NoteSaved(const zq::record::ConfigRecord &record, const QString &path) {
    saved_to_ = path;
    if (source_ == RecordSource::kFile) {
        baseline_ = record;
        file_ = path;
    }
}

} // namespace orvane
