// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "config_record/general_section.h"
#include "config_record/record.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

// Pins where a ConfigRecord's bounds lie, from raw bytes to finished record. Images start with a
// little-endian 16-bit length word, and the helper below writes as much of it as the buffer holds,
// then leaves 0xAB elsewhere so that a stray read past the record shows up as non-zero. The cases
// go from parsing an image, through reads and writes at the record's end, to blank records and the
// builder, which postpones its length check to Finish.
std::vector<std::uint8_t> ImageWithLengthWord(std::size_t buffer_size, std::uint16_t length_word) {
    std::vector<std::uint8_t> bytes(buffer_size, 0xAB);
    if (buffer_size >= 1)
        bytes[0] = static_cast<std::uint8_t>(length_word & 0xFF);
    if (buffer_size >= 2)
        bytes[1] = static_cast<std::uint8_t>(length_word >> 8);
    return bytes;
}

TEST(config_record_FromImage, RefusesImagesItCannotHoldOrThatAreShort) {
    struct Case {
        std::size_t buffer;
        std::uint16_t length_word;
        const char *why;
    };
    // The 4066-byte buffer has room for 4065 bytes, so the 4064 limit alone can refuse it. 4063
    // bytes against a word of 4064 pins the other bound to the byte.
    for (const Case &c :
         {Case{4066, 4065, "length word above 4064"}, Case{8192, 65535, "length word 65535"},
          Case{1, 0, "no room for the length word"}, Case{0, 0, "empty"},
          Case{2000, 2768, "fewer bytes than the length word"}, Case{4063, 4064, "one byte short"}}) {
        const auto bytes = ImageWithLengthWord(c.buffer, c.length_word);
        std::string error;
        EXPECT_FALSE(ConfigRecord::FromImage(bytes, &error).has_value()) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(config_record_FromImage, LengthIsCheckedFromTheFirstBytesAlone) {
    // Low byte first: 0x0AD0 is 2768, 0x0FE0 is 4064 and 0x0FE1 is 4065. The arrays hold no record
    // body, so a length check that needed one would fail here.
    const std::uint8_t legacy[] = {0xD0, 0x0A, 0, 0};
    const std::uint8_t current[] = {0xE0, 0x0F};
    const std::uint8_t too_long[] = {0xE1, 0x0F, 0, 0};
    std::string error;
    EXPECT_EQ(ConfigRecord::LengthFromHeader(legacy, &error), 2768u);
    EXPECT_EQ(ConfigRecord::LengthFromHeader(current, &error), 4064u);
    EXPECT_FALSE(ConfigRecord::LengthFromHeader(too_long, &error).has_value());
    EXPECT_NE(error.find("4065"), std::string::npos) << error;
    EXPECT_FALSE(
        ConfigRecord::LengthFromHeader(std::span<const std::uint8_t>(current, 1), &error).has_value());
}

TEST(config_record_FromImage, AcceptsBothLayoutsAndShortLegacyRecords) {
    struct Case {
        std::size_t buffer;
        std::uint16_t length_word;
        Layout layout;
    };
    // The layout follows the length word and not the buffer: 2768 in a 4064-byte buffer is still
    // legacy, and so is 4063, one below the current layout. A length of 0 is accepted and gives an
    // empty image.
    for (const Case &c : {Case{4064, 4064, Layout::kCurrent}, Case{2768, 2768, Layout::kLegacy},
                          Case{4064, 2768, Layout::kLegacy}, Case{4063, 4063, Layout::kLegacy},
                          Case{100, 100, Layout::kLegacy}, Case{2, 0, Layout::kLegacy}}) {
        const auto bytes = ImageWithLengthWord(c.buffer, c.length_word);
        std::string error;
        auto rec = ConfigRecord::FromImage(bytes, &error);
        ASSERT_TRUE(rec.has_value()) << error;
        EXPECT_EQ(rec->layout(), c.layout);
        EXPECT_EQ(rec->record_length(), c.length_word);
        // Image() is exactly the record, whatever the buffer held beyond it.
        EXPECT_EQ(rec->Image().size(), c.length_word);
    }
}

TEST(config_record_ShortRecord, NothingBeyondRecordLengthIsReadOrWritten) {
    // A 2000-byte legacy record: its aux_config (2764) and frame rows of channel 4 lie outside it.
    auto bytes = ImageWithLengthWord(4064, 2000);
    auto rec = *ConfigRecord::FromImage(bytes, nullptr);
    EXPECT_EQ(AuxConfigByte(rec), 0) << "bytes beyond the record read as 0, not as the buffer's 0xAB";
    const auto before = testing::ImageOf(rec);
    EXPECT_FALSE(SetI2cAddress(rec, 0x0D));
    // Little-endian from 1998: 0x44 and 0x33 fit, while 0x22 and 0x11 would fall on 2000 and 2001
    // and are dropped. False therefore means "not completely stored", not "nothing changed".
    EXPECT_FALSE(rec.WriteLe(1998, 4, 0x11223344)) << "a field straddling the end is not completely stored";
    EXPECT_EQ(rec.Byte(1998), 0x44);
    EXPECT_EQ(rec.Byte(1999), 0x33);
    EXPECT_EQ(rec.Byte(2000), 0);
    EXPECT_EQ(rec.Image().size(), 2000u);
    EXPECT_EQ(I2cAddress(rec), 0);
    auto after = testing::ImageOf(rec);
    // The two bytes of the straddling write are put back, so the comparison proves that no other
    // byte moved.
    after[1998] = before[1998];
    after[1999] = before[1999];
    EXPECT_EQ(after, before);
}

TEST(config_record_ConfigRecordBytes, LengthWordCannotBeOverwritten) {
    auto rec = ConfigRecord::Blank(4064);
    // Bytes 0 and 1 hold the length that bounds all other access; offset 2 is the first writable
    // one.
    EXPECT_FALSE(rec.WriteLe(0, 2, 2768));
    EXPECT_FALSE(rec.SetByte(1, 0));
    EXPECT_EQ(rec.record_length(), 4064);
    EXPECT_TRUE(rec.WriteLe(2, 4, 0xA1B2C3D4));
    EXPECT_EQ(rec.ReadLe(2, 4), 0xA1B2C3D4u);
    EXPECT_EQ(rec.Byte(2), 0xD4) << "little-endian";
}

TEST(config_record_ConfigRecordBytes, BlankRefusesLengthsAboveTheBuffer) {
    // An excessive length throws here, whereas FromImage reports it through an empty optional.
    EXPECT_THROW(ConfigRecord::Blank(4065), std::invalid_argument);
    EXPECT_EQ(ConfigRecord::Blank(0).Image().size(), 0u);
}

TEST(config_record_RecordBuilder, RefusesValuesBeyondRecordLength) {
    RecordBuilder ok(2768);
    ok.record().SetByte(2767, 7);
    std::string error;
    auto rec = ok.Finish(&error);
    ASSERT_TRUE(rec.has_value()) << error;
    EXPECT_EQ(rec->Byte(2767), 7);
    EXPECT_FALSE(rec->SetByte(2768, 1)) << "the finished record is limited to its length again";

    RecordBuilder bad(2768);
    // The result of this write is not checked: the refusal is expected from Finish, whose message
    // must name the offset.
    bad.record().SetByte(3000, 1);
    EXPECT_FALSE(bad.Finish(&error).has_value());
    EXPECT_NE(error.find("3000"), std::string::npos) << error;
}

} // namespace
} // namespace zq::record
