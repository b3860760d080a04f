// SPDX-License-Identifier: MIT
// Record files are recognised by their content, never by their name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_record/record_json.h"
#include "tools/record_files.h"
#include "tools/record_format.h"

namespace {

using zqtools::record_format;

// Builds raw records and JSON texts in memory and hands them to the format detection, the parser
// and the choice of format for a name. A raw record starts with its length as a two-byte
// little-endian word, and raw_record() takes that word and the real size separately so that the
// two can disagree. Detection and parsing go by the bytes, with the file name used in error
// messages; the name decides the format only in format_for_name().
std::vector<uint8_t> raw_record(size_t length, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    if (size >= 2) {
        // Low byte first: 4064 is 0x0FE0 and is stored as 0xE0, 0x0F. Sizes below two have no room
        // for the word and stay zero.
        bytes[0] = static_cast<uint8_t>(length & 0xFF);
        bytes[1] = static_cast<uint8_t>(length >> 8);
    }
    return bytes;
}

std::vector<uint8_t> text_bytes(const std::string &text) {
    return {text.begin(), text.end()};
}

TEST(RecordFormat, DetectedFromContent) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        // Without a value the bytes must be refused, and only then is the reason looked for in the
        // message.
        std::optional<record_format> format;
        const char *reason;
    };
    // Two lengths are accepted, 4064 and 2768, and the size must agree with the word. The 4065 and
    // 4000 byte cases have a good word but the wrong size, which the message states; 3000 agrees
    // with itself and is still refused. A lone 0xE0 is half a length word.
    const Case cases[] = {
        {"JSON object", text_bytes("{\"record_length\": 4064}"), record_format::json, ""},
        {"JSON after white space", text_bytes(" \r\n\t{}"), record_format::json, ""},
        {"JSON after a byte-order mark", text_bytes("\xEF\xBB\xBF{}"), record_format::json, ""},
        {"current raw record", raw_record(4064, 4064), record_format::raw, ""},
        {"legacy raw record", raw_record(2768, 2768), record_format::raw, ""},
        {"raw record with extra bytes", raw_record(4064, 4065), std::nullopt, "4065"},
        {"truncated raw record", raw_record(4064, 4000), std::nullopt, "4000"},
        {"other length word", raw_record(3000, 3000), std::nullopt, "neither"},
        {"empty", {}, std::nullopt, "empty"},
        {"one byte", {0xE0}, std::nullopt, "neither"},
        {"JSON array", text_bytes("[1, 2]"), std::nullopt, "not an object"},
        {"plain text", text_bytes("hello"), std::nullopt, "neither"},
    };
    for (const auto &c : cases) {
        const auto detected = zqtools::detect_record_format(c.bytes);
        EXPECT_EQ(detected.format, c.format) << c.what;
        if (!c.format) {
            EXPECT_NE(detected.reason.find(c.reason), std::string::npos) << c.what << ": " << detected.reason;
        }
    }
}

// The case that wrote JSON text to a chip as raw bytes: the name says nothing about the content.
TEST(RecordFormat, NamesDoNotDecide) {
    // The dereference relies on FromImage accepting an image that is zero after its length word.
    const auto record = *zq::record::ConfigRecord::FromImage(raw_record(4064, 4064), nullptr);
    const std::string json = zq::record::RecordToJson(record);
    std::string error;
    // Each name is tried with both contents, so saved.JSON also carries raw bytes and saved.bin
    // also carries JSON.
    for (const char *name : {"saved.JSON", "saved.bin", "saved", "saved.Json.txt"}) {
        const auto parsed = zqtools::parse_record(text_bytes(json), name, &error);
        ASSERT_TRUE(parsed.has_value()) << name << ": " << error;
        EXPECT_EQ(*parsed, record) << name;
        const auto raw = zqtools::parse_record(raw_record(4064, 4064), name, &error);
        ASSERT_TRUE(raw.has_value()) << name << ": " << error;
    }
}

TEST(RecordFormat, RefusalsNameTheFileAndWhere) {
    struct Case {
        std::string text;
        std::vector<const char *> in_error;
    };
    const auto good =
        zq::record::RecordToJson(*zq::record::ConfigRecord::FromImage(raw_record(4064, 4064), nullptr));
    // A well-formed document of a record whose length no firmware reports.
    const std::string odd_length =
        zq::record::RecordToJson(*zq::record::ConfigRecord::FromImage(raw_record(3000, 3000), nullptr));
    // The refusals come from three stages: text that does not parse, with oops on the third line;
    // valid JSON that lacks members; and a complete record whose length is neither of the two
    // accepted ones. The file name has to appear in each message.
    const Case cases[] = {
        {"{\n  \"record_length\": 4064,\n  oops\n}", {"f.json", "JSON", "line 3, column"}},
        {"{\"record_length\": 4064}", {"f.json", "missing member"}},
        {odd_length, {"f.json", "record_length 3000", "4064", "2768"}},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(zqtools::parse_record(text_bytes(c.text), "f.json", &error).has_value());
        for (const char *part : c.in_error)
            EXPECT_NE(error.find(part), std::string::npos) << part << " not in: " << error;
    }
}

// For a file about to be saved there is no content to go by, so the suffix decides, and whatever
// does not end in .json is raw. The bare name json has no dot and so no suffix.
TEST(RecordFormat, SavedFormatFollowsTheNameInAnyCase) {
    EXPECT_EQ(zqtools::format_for_name("a.json"), record_format::json);
    EXPECT_EQ(zqtools::format_for_name("a.JSON"), record_format::json);
    EXPECT_EQ(zqtools::format_for_name("a.Json"), record_format::json);
    EXPECT_EQ(zqtools::format_for_name("a.bin"), record_format::raw);
    EXPECT_EQ(zqtools::format_for_name("json"), record_format::raw);
}

} // namespace
