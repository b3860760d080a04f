// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config_record/config_record.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

using Json = nlohmann::ordered_json;

// Checks the JSON form of a record in both directions: what the encoder shows, that decoding gives
// back the same bytes, and which documents the decoder refuses. Most tests start from this sample,
// a zero-filled record of the current layout with a few known values, and edit either its bytes or
// its parsed document. A refusal returns an empty result with a reason, and the tests look for the
// member's name, path or position in it.
ConfigRecord SampleRecord() {
    auto rec = testing::FilledRecord(4064, 0);
    SetVendorId(rec, 0x04B4);
    SetFifoAlloc(rec, 0, 8);
    SetBurstAlloc(rec, 0, 8);
    PutStringDescriptor(rec, StringSlot::kManufacturer, u"Quor", nullptr);
    SetFifoClock(rec, FifoClock::k66MHz);
    SetFormatHeader(rec, 0, Speed::kSuper, FormatHeader{MakeFourcc('Y', 'U', 'Y', '2'), 16, 1, 1, 4});
    SetPowerLineFrequency(rec, 0, PowerLineFrequency::k50Hz);
    SetI2cAddress(rec, 0x0D);
    return rec;
}

TEST(config_record_RecordJson, ShowsFieldsByNameAndCodesAsListTexts) {
    const Json doc = Json::parse(RecordToJson(SampleRecord()));
    EXPECT_EQ(doc["record_length"], 4064);
    EXPECT_EQ(doc["layout"], "current");
    EXPECT_EQ(doc["general"]["vendor_id"], "0x04B4");
    EXPECT_EQ(doc["general"]["device_flags"]["fifo_clock"], "66 MHz");
    // Allocation code 8 appears as "16K", and the untouched code 0 as "DISABLE".
    EXPECT_EQ(doc["general"]["fifo_alloc"][0], "16K");
    EXPECT_EQ(doc["general"]["fifo_alloc"][1], "DISABLE");
    EXPECT_EQ(doc["general"]["burst_alloc"][0], "16K");
    EXPECT_EQ(doc["string_table"]["manufacturer"], "Quor");
    // A copy that matches its slot is shown as the word "same" rather than repeated.
    EXPECT_EQ(doc["string_table_copy"]["manufacturer"], "same");
    EXPECT_EQ(doc["channels"][0]["frames"]["super_speed"]["format"]["fourcc"], "FCC_YUY2");
    EXPECT_EQ(doc["channels"][0]["frames"]["super_speed"]["format"]["matrix_coefficients"],
              "SMPTE 170M (BT.601)");
    EXPECT_EQ(doc["channels"][0]["controls"]["power_line_frequency"], "50Hz");
    EXPECT_EQ(doc["i2c_address"], "0x0D");
    EXPECT_EQ(doc["channels"][0]["frames"]["full_speed"]["rows"].size(), 14u);
}

TEST(config_record_RecordJson, CodesWithoutListTextAppearAsNumbers) {
    auto rec = SampleRecord();
    // The codes 3, 9 and 7 have no list text. Showing them as numbers, instead of failing or
    // picking a near text, lets a record with unexpected bytes survive the round trip at the end.
    SetBurstAlloc(rec, 1, 3);
    SetFifoAlloc(rec, 2, 9);
    SetPowerLineFrequency(rec, 1, static_cast<PowerLineFrequency>(7));
    const Json doc = Json::parse(RecordToJson(rec));
    EXPECT_EQ(doc["general"]["burst_alloc"][1], 3);
    EXPECT_EQ(doc["general"]["fifo_alloc"][2], 9);
    EXPECT_EQ(doc["channels"][1]["controls"]["power_line_frequency"], 7);
    EXPECT_EQ(*RecordFromJson(doc.dump(), nullptr), rec);
}

TEST(config_record_RecordJson, EditingTheDocumentChangesTheRightBytes) {
    const auto rec = SampleRecord();
    Json doc = Json::parse(RecordToJson(rec));
    // Both bytes of 0x1232 and of 1920 (0x0780) differ from the sample's zeros, so two offsets
    // must show up for each of them.
    doc["general"]["product_id"] = "0x1232";
    doc["string_table"]["serial_number"] = "ABC";
    doc["channels"][1]["frames"]["high_speed"]["rows"][0]["width"] = 1920;
    std::string error;
    const auto edited = RecordFromJson(doc.dump(), &error);
    ASSERT_TRUE(edited.has_value()) << error;
    EXPECT_EQ(ProductId(*edited), 0x1232);
    EXPECT_EQ(GetStringDescriptor(*edited, StringSlot::kSerialNumber), u"ABC");
    EXPECT_EQ(edited->ReadLe(1644, 2), 1920u);
    // The list has to be in rising order to match the offsets found.
    std::vector<std::size_t> expected{6, 7};
    // The descriptor's length byte is 2 + 3 * 2 = 8. The letters are stored in two bytes each, and
    // their zero high bytes at 495, 497 and 499 equal the old content, so those offsets do not
    // appear as changed.
    for (std::size_t i : {492, 493, 494, 496, 498})
        expected.push_back(i); // 8, 3, "A\0B\0C\0"
    expected.push_back(1644);
    expected.push_back(1645);
    EXPECT_EQ(testing::ChangedOffsets(rec, *edited), expected);
}

TEST(config_record_RecordJson, NonPlainStringsAndRevisionKeepTheirRawBytes) {
    auto rec = SampleRecord();
    // A valid descriptor has at least its two header bytes, so a length of 1 cannot be rebuilt
    // from the empty text. The encoder then writes an object instead of a plain string.
    rec.SetByte(172, 1); // bLength 1: reads as empty text
    rec.SetByte(173, 3);
    rec.SetByte(200, 0x5A); // junk after the text
    // The text ends at the zero, so the 'x' behind it would be lost if "v1" were the sole thing
    // kept.
    rec.PutBytes(28, std::vector<std::uint8_t>{'v', '1', 0, 'x'});
    rec.SetByte(620 + 5, 0x11); // the product's copy differs from its slot
    const std::string text = RecordToJson(rec);
    const Json doc = Json::parse(text);
    EXPECT_TRUE(doc["string_table"]["product"].is_object());
    EXPECT_EQ(doc["string_table"]["product"]["text"], "");
    EXPECT_EQ(doc["general"]["revision"]["text"], "v1");
    EXPECT_TRUE(doc["string_table_copy"]["product"].is_string());
    // Having left its slot's content, the copy must be written out instead of being called "same".
    EXPECT_NE(doc["string_table_copy"]["product"], "same");
    std::string error;
    const auto back = RecordFromJson(text, &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, rec);
}

TEST(config_record_RecordJson, LegacyAndOddLengthsRoundTrip) {
    // These lengths cut the record at awkward places: 4063 is the longest legacy one, 939 ends one
    // byte before the first frame block, 2 covers just the length word, and 0 is shorter than the
    // length word itself.
    for (std::uint16_t length :
         {std::uint16_t{2768}, std::uint16_t{3000}, std::uint16_t{4063}, std::uint16_t{939},
          std::uint16_t{100}, std::uint16_t{2}, std::uint16_t{0}}) {
        const auto rec = testing::RandomRecord(length, length);
        std::string error;
        const auto back = RecordFromJson(RecordToJson(rec), &error);
        ASSERT_TRUE(back.has_value()) << length << ": " << error;
        // The images are compared, so the bytes up to the record's length are what must match.
        EXPECT_EQ(testing::ImageOf(*back), testing::ImageOf(rec)) << length;
    }
}

// One edit to a valid document, with a piece of text that the refusal must contain so that a user
// can find the member at fault.
struct RefusalCase {
    const char *what;
    void (*edit)(Json &);
    const char *in_error;
};

TEST(config_record_RecordJson, RefusesDocumentsThatDoNotDescribeARecord) {
    // Each edit breaks one rule and leaves the rest valid. Numeric cases go past the field's
    // range: 256 for a byte, 40000 for a signed 16-bit value, -1 for an unsigned one. The
    // 32-character string is one over the limit of 31 named in the error. "legacy" contradicts the
    // length 4064.
    const RefusalCase cases[] = {
        {"unknown member", [](Json &d) { d["general"]["colour"] = 1; }, "colour"},
        {"missing member", [](Json &d) { d["general"].erase("vendor_id"); }, "vendor_id"},
        {"value too large", [](Json &d) { d["general"]["max_power_hs"] = 256; }, "max_power_hs"},
        {"unknown list text", [](Json &d) { d["general"]["device_flags"]["fifo_mode"] = "300 Mode"; },
         "fifo_mode"},
        {"string too long", [](Json &d) { d["string_table"]["product"] = std::string(32, 'x'); }, "31"},
        {"layout mismatch", [](Json &d) { d["layout"] = "legacy"; }, "layout"},
        {"length above 4064", [](Json &d) { d["record_length"] = 4065; }, "record_length"},
        {"wrong row count", [](Json &d) { d["channels"][0]["frames"]["full_speed"]["rows"].erase(0); },
         "rows"},
        {"bad hex", [](Json &d) { d["tail"] = "zz00"; }, "tail"},
        {"hex of wrong size", [](Json &d) { d["general"]["bytes_44_107"] = "00"; }, "bytes_44_107"},
        {"signed out of range", [](Json &d) { d["channels"][0]["controls"]["roll_abs"] = 40000; },
         "roll_abs"},
        {"negative unsigned", [](Json &d) { d["channels"][0]["controls"]["gain"]["default"] = -1; }, "gain"},
        {"text not matching raw",
         [](Json &d) {
             // The raw bytes are all zero and read as empty text, which contradicts "v9". The
             // decoder must refuse rather than choose between them.
             d["general"]["revision"] = Json{{"text", "v9"}, {"raw", std::string(32, '0')}};
         },
         "raw"},
        {"vendor id without 0x", [](Json &d) { d["general"]["vendor_id"] = "4030"; }, "vendor_id"},
        {"channels out of order", [](Json &d) { d["channels"][1]["channel"] = 3; }, "channel"},
    };
    const std::string original = RecordToJson(SampleRecord());
    for (const auto &c : cases) {
        // Parsing afresh for each case keeps one edit from causing the next refusal.
        Json doc = Json::parse(original);
        c.edit(doc);
        std::string error;
        EXPECT_FALSE(RecordFromJson(doc.dump(), &error).has_value()) << c.what;
        EXPECT_NE(error.find(c.in_error), std::string::npos) << c.what << ": " << error;
    }
    std::string error;
    // A cut-off document and a top-level array are refused as well; no wording is required for
    // them here.
    EXPECT_FALSE(RecordFromJson("{\"record_length\": ", &error).has_value());
    EXPECT_FALSE(RecordFromJson("[]", &error).has_value());
}

// A document that is not JSON at all is refused with the line and column (from 1) of the byte
// at which the parser gave up: the last byte of the offending token.
TEST(config_record_RecordJson, MalformedJsonNamesLineAndColumn) {
    struct Case {
        const char *text;
        const char *where;
    };
    // In the first case "current" fills columns 12 to 20, so its closing quote is the place named.
    // In the third, the newline after "tru" ends the bad token at column 11. CR LF counts as one
    // line break, and input that ends too early is reported just past its last byte.
    const Case cases[] = {
        {"{\n  \"record_length\": 4064,\n  \"layout\" \"current\"\n}", "line 3, column 20"},
        {"{\"a\": 1,}", "line 1, column 9"},
        {"{\n\n  \"a\": tru\n}", "line 3, column 11"},
        {"{\r\n  \"a\": [1, 2\r\n", "line 3, column 1"},
        {"", "line 1, column 1"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(RecordFromJson(c.text, &error).has_value()) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " gave: " << error;
    }
}

// A number beyond what a double holds is valid JSON syntax the parser cannot represent: the
// document is refused with a reason, never an exception out of the decoder.
TEST(config_record_RecordJson, NumberTooLargeToRepresentIsRefused) {
    for (const char *text : {"{\"record_length\": 406e48696}", "[1e999]", "{\"a\": -1e400}"}) {
        std::string error;
        // Declared outside the macro so that the result can still be inspected after the no-throw
        // check.
        std::optional<ConfigRecord> decoded;
        EXPECT_NO_THROW(decoded = RecordFromJson(text, &error)) << text;
        EXPECT_FALSE(decoded.has_value()) << text;
        EXPECT_NE(error.find("not valid JSON"), std::string::npos) << text << " gave: " << error;
    }
}

// A member given twice is refused, wherever it stands, instead of the last value silently
// winning: the refusal names the member's path.
TEST(config_record_RecordJson, RefusesAMemberGivenTwice) {
    // The twins are inserted into the text, since a parsed document cannot hold the same member
    // twice.
    const std::string original = RecordToJson(SampleRecord());
    struct Case {
        const char *member; // a line that starts with this member is given a twin
        const char *twin;
        const char *path;
    };
    // The length's twin repeats the same value, 4064, and is still refused. The first "default" in
    // the text belongs to a control of the first channel, so its path is checked up to the
    // controls object.
    const Case cases[] = {
        {"\"max_power_ss\": ", "\"max_power_ss\": 9,", "general.max_power_ss"},
        {"\"record_length\": ", "\"record_length\": 4064,", "record_length"},
        {"\"serial_number\": ", "\"serial_number\": \"X\",", "string_table.serial_number"},
        {"\"default\": ", "\"default\": 1,", "channels[0].controls."},
    };
    for (const auto &c : cases) {
        // The first match is used, and the twin goes directly in front of it, which puts both into
        // the same object.
        const std::size_t at = original.find(c.member);
        ASSERT_NE(at, std::string::npos) << c.member;
        std::string text = original;
        text.insert(at, std::string(c.twin) + "\n");
        // The text must still be valid JSON, or the refusal could come from a syntax error instead
        // of the duplicate.
        ASSERT_TRUE(Json::accept(text)) << c.member;
        std::string error;
        EXPECT_FALSE(RecordFromJson(text, &error).has_value()) << c.member;
        EXPECT_NE(error.find(c.path), std::string::npos) << c.member << ": " << error;
        EXPECT_NE(error.find("twice"), std::string::npos) << c.member << ": " << error;
    }
    // The same name in two different objects is no duplicate.
    std::string error;
    EXPECT_TRUE(RecordFromJson(original, &error).has_value()) << error;
}

TEST(config_record_RecordJson, RefusesValuesForBytesBeyondAShortRecord) {
    const auto rec = testing::FilledRecord(2000, 0);
    Json doc = Json::parse(RecordToJson(rec));
    doc["i2c_address"] = "0x0D"; // at 2765, beyond the record's 2000 bytes
    std::string error;
    EXPECT_FALSE(RecordFromJson(doc.dump(), &error).has_value());
    // The reason names the offset of the byte that has no place, so the value is not dropped
    // unnoticed.
    EXPECT_NE(error.find("2765"), std::string::npos) << error;
}

} // namespace
} // namespace zq::record
