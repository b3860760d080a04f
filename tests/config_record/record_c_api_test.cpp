// SPDX-License-Identifier: MIT
// The record codec's C interface: the same JSON as the C++ codec, owned texts, refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config_record/record_c_api.h"
#include "config_record/record_json.h"
#include "tests/config_record/record_test_support.h"

namespace {

using zq::record::testing::ImageOf;
using zq::record::testing::RandomRecord;

// Takes over a text the interface allocated.
std::string Take(char *text) {
    // The text is copied before it is released, because the pointer is dead afterwards. A null
    // pointer gives an empty string, so a call that set no error can be passed through as well.
    std::string copy = text == nullptr ? std::string() : std::string(text);
    zq_record_free(text);
    return copy;
}

// The parameter is the record's length word, and through it the layout under test.
class RecordCApi : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(RecordCApi, TextIsTheCodecsJsonAndParsesBackToTheSameBytes) {
    const auto record = RandomRecord(GetParam(), 17);
    const auto image = ImageOf(record);
    char *error = nullptr;
    const std::string text = Take(zq_record_to_json(image.data(), image.size(), &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(text, zq::record::RecordToJson(record));

    // The 0xEE filler shows how far the decoder writes: a 2768-byte record must leave the buffer
    // untouched from offset 2768 on.
    std::vector<std::uint8_t> back(ZQ_RECORD_CAPACITY, 0xEE);
    std::size_t length = 0;
    ASSERT_EQ(zq_record_from_json(text.c_str(), back.data(), back.size(), &length, &error), 1) << Take(error);
    EXPECT_EQ(error, nullptr);
    // This has to stop the test on a mismatch, since the iterators below are advanced by the
    // length.
    ASSERT_EQ(length, GetParam());
    EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.begin() + length), image);
    EXPECT_TRUE(std::all_of(back.begin() + length, back.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RecordCApi, ::testing::Values(4064, 2768));

TEST(RecordCApiRefusals, ImagesTheRecordCannotComeFrom) {
    auto image = ImageOf(RandomRecord(4064, 3));
    struct Case {
        const char *what;
        const std::uint8_t *bytes;
        std::size_t size;
    };
    // The length word is little-endian, so 0xE1, 0x0F reads as 0x0FE1 = 4065. The buffer itself
    // keeps its 4064 bytes.
    auto too_long = image;
    too_long[0] = 0xE1; // 4065
    too_long[1] = 0x0F;
    // One byte cannot even hold the two-byte length word. The 4000-byte case is a cut-off image
    // whose length word still says 4064.
    const Case cases[] = {
        {"no image", nullptr, 4064},
        {"one byte", image.data(), 1},
        {"fewer bytes than the length word", image.data(), 4000},
        {"a length word above 4064", too_long.data(), too_long.size()},
    };
    for (const Case &c : cases) {
        char *error = nullptr;
        EXPECT_EQ(zq_record_to_json(c.bytes, c.size, &error), nullptr) << c.what;
        // A refusal must hand out a reason, which the caller owns and has to free; Take does both
        // the reading and the freeing.
        EXPECT_FALSE(Take(error).empty()) << c.what;
        EXPECT_EQ(zq_record_to_json(c.bytes, c.size, nullptr), nullptr) << c.what; // no reason wanted
    }
}

TEST(RecordCApiRefusals, DocumentsAndBuffersThatCannotTakeTheRecord) {
    const std::string text = zq::record::RecordToJson(RandomRecord(4064, 5));
    std::vector<std::uint8_t> image(ZQ_RECORD_CAPACITY, 0xEE);
    // The value 99 and the 0xEE filler are markers, checked at the end, that a refused call has
    // written neither the length nor any image byte.
    std::size_t length = 99;
    char *error = nullptr;

    EXPECT_EQ(zq_record_from_json("{ not json", image.data(), image.size(), &length, &error), 0);
    EXPECT_FALSE(Take(error).empty());

    // The capacity is one byte short of what the record needs, and the reason has to name the
    // needed 4064.
    EXPECT_EQ(zq_record_from_json(text.c_str(), image.data(), 4063, &length, &error), 0);
    EXPECT_NE(Take(error).find("4064"), std::string::npos);

    EXPECT_EQ(zq_record_from_json(nullptr, image.data(), image.size(), &length, &error), 0);
    // The reason's wording is left open here; the call is made to release the text before the
    // pointer is reused.
    Take(error);
    EXPECT_EQ(zq_record_from_json(text.c_str(), nullptr, image.size(), &length, &error), 0);
    Take(error);
    // The missing length pointer causes the refusal, and the null error pointer must not turn it
    // into a crash.
    EXPECT_EQ(zq_record_from_json(text.c_str(), image.data(), image.size(), nullptr, nullptr), 0);

    EXPECT_EQ(length, 99u);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xEE; }));
    // Freeing null has to be harmless, as with free(); Take depends on it.
    zq_record_free(nullptr);
}

} // namespace
