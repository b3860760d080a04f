// SPDX-License-Identifier: MIT
// The serial numbers of a batch: what a start may be, how numbers count up with their width
// kept, which serials belong to the batch, and that no number is handed out twice.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/serial_numbering.h"

namespace {

using zqtools::serial_batch;
using zqtools::serial_dispenser;

// Checks how a batch of serial numbers is derived from its first one. parse() splits the start
// into a prefix and its trailing digits, and the count of digits fixes the width and with it the
// last number. number_of() and before_start() then divide serials of the same prefix and width at
// the start, and serial_dispenser walks the batch from there, leaving out the numbers reported to
// take().
TEST(SerialBatch, StartsThatAreRefusedNameTheReason) {
    // The limits are missed by one: 28 letters and 4 digits make 32 characters, and 19 digits
    // exceed 18. The literal with the two non-ASCII bytes is split because a hex escape would
    // swallow the digits after it.
    const struct {
        std::string start;
        const char *reason;
    } cases[] = {
        {"", "empty"},
        {"SN", "does not end in digits"},
        {"SN01A", "does not end in digits"},
        {"SN 0100", "printable ASCII"},
        {"SN\xC3\xA9"
         "01",
         "printable ASCII"},
        {std::string(28, 'X') + "0100", "longer than 31"},
        {"SN" + std::string(19, '1'), "more than 18 digits"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(serial_batch::parse(c.start, &error).has_value()) << c.start;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.start << ": " << error;
    }
    std::string error;
    // 27 letters and 4 digits are exactly the 31 allowed, and a start of digits alone shows that
    // the prefix may be empty.
    EXPECT_TRUE(serial_batch::parse(std::string(27, 'X') + "0100", &error).has_value()) << error;
    EXPECT_TRUE(serial_batch::parse("7", &error).has_value()) << error;
}

TEST(SerialBatch, NumbersCountUpWithTheirWidthKept) {
    std::string error;
    const auto batch = serial_batch::parse("SN0099", &error);
    ASSERT_TRUE(batch) << error;
    EXPECT_EQ(batch->first(), 99u);
    // Four digits end at 9999; one more would need a fifth and change the width.
    EXPECT_EQ(batch->last(), 9999u);
    EXPECT_EQ(batch->serial(99), "SN0099");
    EXPECT_EQ(batch->serial(100), "SN0100");
    EXPECT_EQ(batch->serial(9999), "SN9999");
    const auto bare = serial_batch::parse("007", &error);
    ASSERT_TRUE(bare) << error;
    EXPECT_EQ(bare->serial(8), "008");
}

TEST(SerialBatch, TheBatchHoldsItsPrefixAndWidthFromTheStartOn) {
    std::string error;
    const auto batch = serial_batch::parse("SN0100", &error);
    ASSERT_TRUE(batch) << error;
    // SN0099 has the right shape but lies below the start. SN100 and SN01000 have three and five
    // digits instead of four, and the prefix must match from the first character, case included.
    const struct {
        const char *serial;
        std::optional<uint64_t> number;
    } cases[] = {
        {"SN0100", 100},          {"SN0101", 101},           {"SN9999", 9999},
        {"SN0099", std::nullopt}, {"SN100", std::nullopt},   {"SN01000", std::nullopt},
        {"sn0100", std::nullopt}, {"XSN0100", std::nullopt}, {"SN01a0", std::nullopt},
        {"ZQ0001", std::nullopt}, {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(batch->number_of(c.serial), c.number) << c.serial;
}

TEST(SerialBatch, AnEarlierBatchOfTheSeriesIsTheSamePrefixAndWidthBelowTheStart) {
    std::string error;
    const auto batch = serial_batch::parse("SN0200", &error);
    ASSERT_TRUE(batch) << error;
    // The start itself is not earlier, while zero is. Another width or prefix belongs to a
    // different series, so it is neither earlier nor part of the batch.
    const struct {
        const char *serial;
        bool earlier;
    } cases[] = {
        {"SN0100", true}, {"SN0000", true},   {"SN0199", true},  {"SN0200", false}, {"SN0201", false},
        {"SN100", false}, {"SN00100", false}, {"ZQ0100", false}, {"SN01a0", false}, {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(batch->before_start(c.serial), c.earlier) << c.serial;
}

TEST(SerialDispenser, GivesEachFreeNumberOnceAndStopsAtTheWidth) {
    std::string error;
    const auto batch = serial_batch::parse("SN95", &error);
    ASSERT_TRUE(batch) << error;
    serial_dispenser numbers(*batch);
    // Taken numbers must be reported before next() reaches them. Of 95 to 99, this leaves 95, 97
    // and 99.
    numbers.take(96); // a chip holds SN96
    numbers.take(98); // the log says SN98 was given
    std::vector<std::string> given;
    // The loop ends because next() gives nothing after 99 instead of widening to SN100; asking
    // again still gives nothing.
    while (const auto serial = numbers.next())
        given.push_back(*serial);
    EXPECT_EQ(given, (std::vector<std::string>{"SN95", "SN97", "SN99"}));
    EXPECT_FALSE(numbers.next().has_value());
}

} // namespace
