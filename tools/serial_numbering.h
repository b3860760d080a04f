// SPDX-License-Identifier: MIT
// The serial numbers of a production batch: a start such as "SN0100" is a prefix ("SN") and a
// number whose digits keep their width (SN0099, SN0100, ... SN9999).  The batch holds every
// serial with the same prefix and width whose number is the start's or above; a chip that
// holds one of them is already numbered.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace zqtools {

class serial_batch {
public:
    // Refuses (nullopt, the reason in *error) a start without trailing digits, one longer than a
    // serial number may be (31 characters), and characters other than printable ASCII without
    // spaces (what a USB serial number and a --serial selection can hold).
    static std::optional<serial_batch> parse(const std::string &start, std::string *error);

    const std::string &start() const { return start_; }
    // The serial with this number: the prefix and the number padded to the width.
    std::string serial(uint64_t number) const;
    uint64_t first() const { return first_; }
    // The largest number of the width (9999 for four digits).
    uint64_t last() const { return last_; }
    // The number of a serial of this batch, none for any other text.
    std::optional<uint64_t> number_of(const std::string &serial) const;
    // A serial with the batch's prefix and width whose number is below the start's: one of an
    // earlier batch of the same series (SN0100 when the batch starts at SN0200).
    bool before_start(const std::string &serial) const;

private:
    std::optional<uint64_t> number_in_series(const std::string &serial) const;

    std::string start_, prefix_;
    size_t width_ = 0;
    uint64_t first_ = 0, last_ = 0;
};

// Hands out the batch's numbers in order, each once, never one already taken.
class serial_dispenser {
public:
    explicit serial_dispenser(const serial_batch &batch) : batch_(batch), next_(batch.first()) {}
    // A number is held by a chip, or recorded as given in the log.
    void take(uint64_t number) { taken_.insert(number); }
    // The next free serial; none when the width has no number left.
    std::optional<std::string> next();

private:
    const serial_batch &batch_;
    uint64_t next_;
    std::set<uint64_t> taken_;
};

} // namespace zqtools
