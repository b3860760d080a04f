// SPDX-License-Identifier: MIT
#include "tools/serial_numbering.h"

namespace zqtools {
namespace {

// Splits a starting serial into a prefix and a fixed-width number, tells whether other serials
// belong to the same series, and hands out free numbers in rising order. The dispenser keeps only
// a reference to its batch, so the batch must outlive it. Numbers already in use must be given to
// take() before next() is called, or they can be handed out again.
constexpr size_t max_serial_length = 31; // a record's string slot, and the library's texts
// Eighteen nines are far below 2^64, so the multiply-and-add loops below cannot overflow.
constexpr size_t max_digits = 18;        // every number of the width fits 64 bits

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<serial_batch> serial_batch::parse(const std::string &start, std::string *error) {
    const auto refuse = [&](const std::string &why) {
        *error = "'" + start + "' " + why;
        return std::nullopt;
    };
    if (start.empty())
        return refuse("is empty; give the first serial number, such as SN0100");
    // Bytes above 127 are refused whether char is signed or not: they are either negative or
    // greater than '~'.
    for (char c : start)
        if (c <= ' ' || c > '~')
            return refuse("holds a character other than printable ASCII (no spaces)");
    if (start.size() > max_serial_length)
        return refuse("is longer than " + std::to_string(max_serial_length) +
                      " characters, the room a serial number has in the record");
    // Only the digits at the very end count: "A1-0100" has the prefix "A1-" and width 4. A start
    // made of digits alone has an empty prefix.
    size_t digits = 0;
    while (digits < start.size() && is_digit(start[start.size() - 1 - digits]))
        ++digits;
    if (digits == 0)
        return refuse("does not end in digits to count up, such as SN0100");
    if (digits > max_digits)
        return refuse("ends in more than " + std::to_string(max_digits) + " digits");
    serial_batch batch;
    batch.start_ = start;
    batch.width_ = digits;
    batch.prefix_ = start.substr(0, start.size() - digits);
    for (size_t i = start.size() - digits; i < start.size(); ++i)
        batch.first_ = batch.first_ * 10 + static_cast<uint64_t>(start[i] - '0');
    // One 9 is appended per digit, so width 4 runs through 9, 99 and 999 to 9999.
    for (size_t i = 0; i < digits; ++i)
        batch.last_ = batch.last_ * 10 + 9;
    return batch;
}

// With width 4, number 7 becomes "0007". A number wider than the width is not cut, so callers
// should stay at or below last().
std::string serial_batch::serial(uint64_t number) const {
    std::string digits = std::to_string(number);
    if (digits.size() < width_)
        digits.insert(0, width_ - digits.size(), '0');
    return prefix_ + digits;
}

std::optional<uint64_t> serial_batch::number_in_series(const std::string &serial) const {
    // The length must match exactly: "SN100" is not in the series of "SN0100", although its number
    // is the same.
    if (serial.size() != prefix_.size() + width_ || serial.compare(0, prefix_.size(), prefix_) != 0)
        return std::nullopt;
    uint64_t number = 0;
    for (size_t i = prefix_.size(); i < serial.size(); ++i) {
        if (!is_digit(serial[i]))
            return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(serial[i] - '0');
    }
    return number;
}

std::optional<uint64_t> serial_batch::number_of(const std::string &serial) const {
    const auto number = number_in_series(serial);
    if (!number || *number < first_)
        return std::nullopt;
    return number;
}

// False also covers a serial from outside the series, so it does not mean "at or above the start".
bool serial_batch::before_start(const std::string &serial) const {
    const auto number = number_in_series(serial);
    return number && *number < first_;
}

std::optional<std::string> serial_dispenser::next() {
    // The position only moves forward, so taking a number already passed has no effect. With 100
    // and 101 taken, a batch that starts at 100 gives 102 first.
    while (next_ <= batch_.last() && taken_.count(next_) != 0)
        ++next_;
    if (next_ > batch_.last())
        return std::nullopt;
    taken_.insert(next_);
    return batch_.serial(next_++);
}

} // namespace zqtools
