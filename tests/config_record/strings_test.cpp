// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "config_record/strings.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

// Checks string descriptors kept in 64-byte slots: a length byte that counts the whole descriptor,
// a type byte, UTF-16LE text, then zero padding. A put fills the table slot and, except for the
// serial number, a copy 448 bytes further on; a get follows the length byte in the table and
// ignores the copy. Records are prefilled with a known byte and compared with an earlier copy,
// which exposes writes outside the slot. The last cases test the UTF-8 and UTF-16 conversions on
// their own.
TEST(config_record_PutStringDescriptor, ManufacturerIsWrittenToTheSlotAndItsCopy) {
    auto rec = testing::FilledRecord(4064, 0xEE);
    const auto before = rec;
    std::string error;
    ASSERT_TRUE(PutStringDescriptor(rec, StringSlot::kManufacturer, u"Quor", &error)) << error;
    const std::vector<std::uint8_t> expected_head{10, 3, 'Q', 0, 'u', 0, 'o', 0, 'r', 0};
    for (std::size_t base : {std::size_t{108}, std::size_t{556}}) {
        EXPECT_EQ(rec.Bytes(base, 10), expected_head) << "slot at " << base;
        EXPECT_EQ(rec.Bytes(base + 10, 54), std::vector<std::uint8_t>(54, 0)) << "slot at " << base;
    }
    for (std::size_t changed : testing::ChangedOffsets(before, rec)) {
        EXPECT_TRUE((changed >= 108 && changed < 172) || (changed >= 556 && changed < 620)) << changed;
    }
}

TEST(config_record_PutStringDescriptor, SerialNumberHasNoCopy) {
    auto rec = testing::FilledRecord(4064, 0xEE);
    const auto before = rec;
    ASSERT_TRUE(PutStringDescriptor(rec, StringSlot::kSerialNumber, u"000000000001", nullptr));
    // Two header bytes plus twelve two-byte units make 26.
    EXPECT_EQ(rec.Byte(492), 2 + 2 * 12);
    // The slot ends at 555, directly before the manufacturer's copy at 556, so an overrun would
    // damage that copy.
    for (std::size_t changed : testing::ChangedOffsets(before, rec)) {
        EXPECT_TRUE(changed >= 492 && changed < 556) << changed;
    }
}

TEST(config_record_PutStringDescriptor, SlotsAndCopiesOfEveryString) {
    struct Case {
        StringSlot slot;
        std::size_t offset;
        std::optional<std::size_t> copy;
    };
    const Case cases[] = {
        {StringSlot::kManufacturer, 108, 556},         {StringSlot::kProduct, 172, 620},
        {StringSlot::kChannel1Name, 236, 684},         {StringSlot::kChannel2Name, 300, 748},
        {StringSlot::kChannel3Name, 364, 812},         {StringSlot::kChannel4Name, 428, 876},
        {StringSlot::kSerialNumber, 492, std::nullopt}};
    // Seven slots of 64 bytes run from 108 to 555, and the copies start at 556 in the same order.
    for (const auto &c : cases) {
        EXPECT_EQ(StringSlotOffset(c.slot), c.offset);
        EXPECT_EQ(StringCopyOffset(c.slot), c.copy);
    }
    // The channel index is zero-based: 2 means the third channel.
    EXPECT_EQ(ChannelNameSlot(2), StringSlot::kChannel3Name);
}

TEST(config_record_PutStringDescriptor, TooLongTextIsRefusedAndNothingChanges) {
    auto rec = testing::FilledRecord(4064, 0xEE);
    const auto before = rec;
    std::string error;
    // 32 units would need 2 + 64 = 66 bytes. The limit of 31, which the message must name, is (64
    // - 2) / 2.
    EXPECT_FALSE(PutStringDescriptor(rec, StringSlot::kProduct, std::u16string(32, u'x'), &error));
    EXPECT_NE(error.find("31"), std::string::npos) << error;
    EXPECT_EQ(rec, before);
    // A character outside the basic plane takes two code units: 16 of them are 32 units.
    std::string wide;
    for (int i = 0; i < 16; ++i)
        wide += "\xF0\x9F\x98\x80";
    // A limit that counted characters would see 16 here and let the text through.
    EXPECT_FALSE(PutStringDescriptorUtf8(rec, StringSlot::kProduct, wide, &error));
    EXPECT_EQ(rec, before);
}

TEST(config_record_PutStringDescriptor, ThirtyOneUnitsFillTheSlotExactly) {
    auto rec = testing::FilledRecord(4064, 0xEE);
    const auto before = rec;
    const std::u16string text(31, u'y');
    ASSERT_TRUE(PutStringDescriptor(rec, StringSlot::kChannel2Name, text, nullptr));
    EXPECT_EQ(rec.Byte(300), 64);
    EXPECT_EQ(GetStringDescriptor(rec, StringSlot::kChannel2Name), text);
    // Byte 299 ends the previous slot and 364 starts the next one, so both neighbours are covered.
    EXPECT_EQ(rec.Byte(299), before.Byte(299));
    EXPECT_EQ(rec.Byte(364), before.Byte(364)) << "next slot untouched";
}

TEST(config_record_PutStringDescriptor, RefusesSlotsBeyondAShortRecord) {
    auto rec = testing::FilledRecord(600, 0xEE); // the manufacturer's copy (556..619) is cut
    const auto before = rec;
    std::string error;
    // The slot itself (108..171) lies inside the record, yet the put is refused as a whole, so
    // slot and copy cannot end up with different text.
    EXPECT_FALSE(PutStringDescriptor(rec, StringSlot::kManufacturer, u"Quor", &error));
    EXPECT_EQ(rec, before);
}

TEST(config_record_GetStringDescriptor, ReadsByLengthByte) {
    struct Case {
        std::uint8_t b_length;
        std::size_t expected_units;
    };
    // Units are (bLength - 2) / 2 rounded down, so 11 gives 4 like 10. Values below 2 give no text
    // instead of wrapping round, and 200 is capped at the slot's 31.
    for (const Case &c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{10, 4}, Case{11, 4},
                          Case{64, 31}, Case{200, 31}, Case{255, 31}}) {
        // The fill also puts 0x41 in the type byte, where a put writes 3: reading does not depend
        // on the type.
        auto rec = testing::FilledRecord(4064, 0x41); // text units 0x4141
        rec.SetByte(172, c.b_length);
        const auto text = GetStringDescriptor(rec, StringSlot::kProduct);
        EXPECT_EQ(text.size(), c.expected_units) << "bLength " << int(c.b_length);
        EXPECT_EQ(text, std::u16string(c.expected_units, u'\x4141'));
    }
}

TEST(config_record_GetStringDescriptor, ReadsTheTableNotTheCopy) {
    auto rec = testing::FilledRecord(4064, 0);
    ASSERT_TRUE(PutStringDescriptor(rec, StringSlot::kChannel1Name, u"A", nullptr));
    // Offset 2 skips the length and type bytes, so the copy now says "B" while the table still
    // says "A".
    rec.SetByte(684 + 2, 'B');
    EXPECT_EQ(GetStringDescriptor(rec, StringSlot::kChannel1Name), u"A");
}

TEST(config_record_Utf, ConvertsBothWays) {
    std::u16string wide;
    ASSERT_TRUE(Utf8ToUtf16("Quor \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", &wide, nullptr));
    // U+1F600 lies above the basic plane and becomes a surrogate pair: 0xF600 after subtracting
    // 0x10000 splits into 0xD83D and 0xDE00.
    EXPECT_EQ(wide, (std::u16string{u'Q', u'u', u'o', u'r', u' ', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
    bool lossless = false;
    EXPECT_EQ(Utf16ToUtf8(wide, &lossless), "Quor \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_TRUE(lossless);
    // A lone surrogate has no UTF-8 form; it is replaced by U+FFFD and clears the flag.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800}, &lossless), "a\xEF\xBF\xBD");
    EXPECT_FALSE(lossless);
}

TEST(config_record_Utf, RefusesInvalidUtf8) {
    std::u16string wide;
    // In order: a truncated sequence, a stray continuation byte, an overlong "/", an encoded
    // surrogate (U+D800), a value above U+10FFFF, and a byte that never occurs in UTF-8.
    for (const char *bad : {"\xC3", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        std::string error;
        EXPECT_FALSE(Utf8ToUtf16(bad, &wide, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace zq::record
