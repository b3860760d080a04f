// SPDX-License-Identifier: MIT
// Checked numbers: whole text, digits only, inside the range.
#include <gtest/gtest.h>

#include "tools/number_parsing.h"
#include "device_access/usb_path.h"

namespace {

using zqtools::parse_seconds;
using zqtools::parse_unsigned;

// Checks the parsers for whole numbers, seconds and USB paths against tables of accepted and
// refused text. A parser returns an optional value and explains a refusal through the error string
// passed to it. Each row starts with a fresh error string, so a message cannot be left over from
// an earlier row. Refusals are checked for their text too, since it must tell the user what would
// have been accepted.
TEST(NumberParsing, UnsignedAcceptsDecimalAndHexInRange) {
    struct Case {
        const char *text;
        uint64_t min, max, value;
    };
    const Case cases[] = {
        {"0", 0, 10, 0},
        {"10", 0, 10, 10},
        {"007", 0, 10, 7}, // decimal, not octal
        {"0x1F", 0, 255, 31},
        {"0XfF", 0, 255, 255},
        {"4294967295", 0, UINT32_MAX, UINT32_MAX},
        {"0xFFFFFFFFFFFFFFFF", 0, UINT64_MAX, UINT64_MAX},
        {"18446744073709551615", 0, UINT64_MAX, UINT64_MAX},
    };
    for (const auto &c : cases) {
        std::string error;
        const auto value = parse_unsigned(c.text, c.min, c.max, &error);
        ASSERT_TRUE(value.has_value()) << c.text << ": " << error;
        EXPECT_EQ(*value, c.value) << c.text;
    }
}

TEST(NumberParsing, UnsignedRefusesEverythingElseWithTheRange) {
    struct Case {
        const char *text;
        uint64_t min, max;
        const char *in_error;
    };
    // Wide limits keep the cause clear: "12k" has a maximum of 100000, so only its suffix can be
    // at fault. 18446744073709551616 is one more than UINT64_MAX and must be called out of range,
    // not wrap round to 0.
    const Case cases[] = {
        {"", 0, 10, "required"},
        {"abc", 0, 10, "not a whole number"},
        {"-1", 0, 10, "not a whole number"},
        {"+1", 0, 10, "not a whole number"},
        {" 1", 0, 10, "not a whole number"},
        {"1 ", 0, 10, "not a whole number"},
        {"1.5", 0, 10, "not a whole number"},
        {"12k", 0, 100000, "not a whole number"},
        {"0x", 0, 10, "not a whole number"},
        {"0xG", 0, 10, "not a whole number"},
        {"11", 0, 10, "out of range"},
        {"0", 1, 10, "out of range"},
        {"18446744073709551616", 0, UINT64_MAX, "out of range"},
        {"99999999999999999999999", 1, 1048576, "out of range"},
        {"0x10000000000000000", 0, UINT64_MAX, "out of range"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(parse_unsigned(c.text, c.min, c.max, &error).has_value()) << c.text;
        EXPECT_NE(error.find(c.in_error), std::string::npos) << c.text << ": " << error;
        // The range is required in each message, even when the text is no number at all: "abc"
        // must still yield "expected 0 to 10".
        EXPECT_NE(error.find("expected " + std::to_string(c.min) + " to " + std::to_string(c.max)),
                  std::string::npos)
            << c.text << ": " << error;
    }
}

TEST(NumberParsing, SecondsToMilliseconds) {
    struct Case {
        const char *text;
        // An empty optional marks text that must be refused.
        std::optional<uint32_t> ms;
    };
    const Case cases[] = {
        {"5", 5000},
        {"0.5", 500},
        {"0.25", 250},
        {"1.001", 1001},
        {"3600", 3600000},
        {"0", std::nullopt}, // below the minimum of 1 ms
        {"0.0001", std::nullopt},
        {"3600.001", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1e3", std::nullopt},
        {"", std::nullopt},
        {"5s", std::nullopt},
    };
    for (const auto &c : cases) {
        std::string error;
        const auto ms = parse_seconds(c.text, 1, 3600000, &error);
        // Comparing two optionals covers both outcomes: they are equal when both are empty or both
        // hold the same value.
        EXPECT_EQ(ms, c.ms) << c.text << ": " << error;
        if (!c.ms) {
            // The limits passed in are milliseconds, but the message gives them in the unit the
            // user types: 1 becomes 0.001 and 3600000 becomes 3600.
            EXPECT_NE(error.find("expected 0.001 to 3600 seconds"), std::string::npos)
                << c.text << ": " << error;
        }
    }
}

TEST(UsbPath, KernelNamesParseAndPrintBack) {
    // The longest path here has seven ports; the refused list below adds an eighth.
    for (const char *text : {"1-2", "2-1.4", "1-2.3.4.5.6.7.1", "255-255"}) {
        std::string error;
        const auto path = device_access::parse_usb_path(text, &error);
        ASSERT_TRUE(path.has_value()) << text << ": " << error;
        // Printing must restore the original text exactly, so no part may be lost or reordered.
        EXPECT_EQ(device_access::format_usb_path(*path), text);
    }
    for (const char *text : {"", "1", "1-", "-2", "0-1", "1-0", "1-2.", "1-2..3", "256-1",
                             "1-2.3.4.5.6.7.1.2", "a-b", "0x1-2", "1-2:1.0", "1 -2"}) {
        std::string error;
        EXPECT_FALSE(device_access::parse_usb_path(text, &error).has_value()) << text;
        EXPECT_NE(error.find("BUS-PORT"), std::string::npos) << text << ": " << error;
    }
}

} // namespace
