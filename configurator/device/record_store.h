// SPDX-License-Identifier: MIT
// What the configurator keeps for its whole run: how to open the device (by index or serial
// number) and the active record that the pages show, write and save.
//
// The active record is a ConfigRecord: a 4064-byte buffer of which only the first record_length
// bytes belong to the record, so a legacy record never shows bytes of an earlier current one.
// It changes only as a whole, when a read from the chip or a file delivered a valid record;
// a refused record leaves it as it was.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "config_record/record.h"

class RecordStore {
public:
    static constexpr std::size_t kOpenByCapacity = 56; // bytes, with the terminator

    // Texts longer than 55 bytes are cut to fit.
    void SetOpenBy(std::string_view text, bool by_serial);
    std::string open_by_text() const { return open_by_.data(); }
    bool open_by_serial() const { return open_by_serial_; }

    bool has_active() const { return active_.has_value(); }
    zq::record::ConfigRecord &active() { return *active_; }
    const zq::record::ConfigRecord &active() const { return *active_; }
    // The layout flag: true while the active record is in the current layout (and before any).
    bool is_current_layout() const { return current_layout_; }

    void Adopt(zq::record::ConfigRecord record);

private:
    std::array<char, kOpenByCapacity> open_by_{};
    bool open_by_serial_ = false;
    std::optional<zq::record::ConfigRecord> active_;
    bool current_layout_ = true;
};

RecordStore &Records();
// Tests start every case from a fresh store.
void ResetRecords();
