// SPDX-License-Identifier: MIT
// Configuration record transfer (length word sized) and the firmware version.
#include <cstring>
#include <string>
#include <vector>

#include "tests/library/device/device_test_support.h"
#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::requests_of;
using zqtest::VirtualChipTest;

// Moves configuration records to and from a virtual chip and checks that the little-endian length
// word in their first two bytes, not the size of the buffer, sets how many bytes travel. This
// helper builds such records with a seeded pattern and lets the stated length differ from the real
// size, which the tests use for both good and refused lengths. Sentinel bytes in the output and
// the chip's request log then show what was touched and sent. The last tests turn firmware
// revision texts into a packed version number.
std::vector<uint8_t> record_of_length(size_t size, uint16_t length_word, uint8_t seed) {
    std::vector<uint8_t> r(size);
    // The seed shifts the pattern: with seed 3, byte 2 is 2 * 7 + 3 = 17. Values wrap at 256.
    for (size_t i = 0; i < size; ++i)
        r[i] = static_cast<uint8_t>(i * 7 + seed);
    // Must follow the fill, which also wrote these two bytes. A length of 4064 (0x0FE0) is stored
    // as E0 0F.
    r[0] = static_cast<uint8_t>(length_word & 0xFF);
    r[1] = static_cast<uint8_t>(length_word >> 8);
    return r;
}

class ChipConfig : public VirtualChipTest, public ::testing::WithParamInterface<uint16_t> {};

// The library cannot know the size of the caller's buffer, so it may write only as many bytes as
// the length word states.
TEST_P(ChipConfig, ReadMovesExactlyTheLengthWordAndLeavesTheRestOfTheBuffer) {
    const uint16_t length = GetParam();
    auto chip = plug_chip(1);
    chip->set_record(record_of_length(ZQ_CONFIG_RECORD_SIZE, length, 3));
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    chip->clear_requests();

    // The 16 extra bytes catch a write beyond the largest layout, and 0xEE marks every byte not
    // yet written.
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE + 16, 0xEE);
    ASSERT_EQ(ZQ_GetChipConfiguration(h, buffer.data()), ZQ_SUCCESS);
    const auto expected = record_of_length(ZQ_CONFIG_RECORD_SIZE, length, 3);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + length, expected.begin()));
    // For length 0 this starts at byte 0: the read succeeds, yet not even the length word is
    // copied out.
    for (size_t i = length; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xEE) << "byte " << i << " written past the record";

    // One read of four bytes learns the length, then a second fetches the whole record from its
    // start. For length 0 the second read is still sent, with length 0.
    const auto reads = requests_of(*chip, 0xC0, 1);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].setup.length, 4u);
    EXPECT_EQ(reads[1].setup.length, length);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

TEST_P(ChipConfig, WriteSendsExactlyTheLengthWordBytesUnchanged) {
    const uint16_t length = GetParam();
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    chip->clear_requests();

    const auto record = record_of_length(ZQ_CONFIG_RECORD_SIZE, length, 9);
    // Among the lengths run here only 0 comes this way. Reading and writing differ: an empty
    // record can be read from a chip but not written to one.
    if (length < ZQ_CONFIG_RECORD_MIN_SIZE) {
        // Shorter than its own length word: no record, nothing goes to the chip.
        EXPECT_EQ(ZQ_SetChipConfiguration(h, record.data()), ZQ_BAD_ARGUMENT);
        EXPECT_TRUE(requests_of(*chip, 0x40, 1).empty());
        EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
        return;
    }
    ASSERT_EQ(ZQ_SetChipConfiguration(h, record.data()), ZQ_SUCCESS);
    const auto writes = requests_of(*chip, 0x40, 1);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].setup.length, length);
    // The length word is part of what is sent, so the comparison starts at byte 0.
    EXPECT_EQ(writes[0].out_data, std::vector<uint8_t>(record.begin(), record.begin() + length));
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

// Current layout, legacy layout, and a chip reporting an empty record.
INSTANTIATE_TEST_SUITE_P(Layouts, ChipConfig, ::testing::Values(4064, 2768, 0));

TEST_F(VirtualChipTest, LengthWordAboveTheLargestLayoutIsRefusedWithoutWriting) {
    auto chip = plug_chip(1);
    // The chip really holds 5000 bytes and the caller's buffer has room for them, so only the
    // limit of 4064 can stop the read.
    chip->set_record(record_of_length(5000, 5000, 1));
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    chip->clear_requests();
    std::vector<uint8_t> buffer(5000, 0xEE);
    // The bad length came from the chip, hence an I/O failure; the same fault in a caller's record
    // is a bad argument, as the next test shows.
    EXPECT_EQ(ZQ_GetChipConfiguration(h, buffer.data()), ZQ_IO_FAILED);
    // Only the length read went out; the record itself was never requested.
    EXPECT_EQ(requests_of(*chip, 0xC0, 1).size(), 1u);
    for (uint8_t b : buffer)
        ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

TEST_F(VirtualChipTest, WritingARecordLongerThanTheLargestLayoutIsRefused) {
    auto chip = plug_chip(1);
    // Kept to prove that the refused write left the chip's record as it was.
    const std::vector<uint8_t> stored = chip->record();
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    chip->clear_requests();
    zqtest::log_capture log(1);
    // A caller's record whose length word says 0xFFFF: nothing beyond it may be sent.
    std::vector<uint8_t> record(ZQ_CONFIG_RECORD_SIZE, 0x11);
    record[0] = 0xFF;
    record[1] = 0xFF;
    EXPECT_EQ(ZQ_SetChipConfiguration(h, record.data()), ZQ_BAD_ARGUMENT);
    EXPECT_TRUE(requests_of(*chip, 0x40, 1).empty());
    EXPECT_EQ(chip->record(), stored);
    EXPECT_TRUE(log.contains("Chip configuration length 65535 exceeds 4064\r\n"));
    // 4064 is 0x0FE0, so the bytes become E0 and 0F. This pins the limit as inclusive.
    record[0] = 4064 & 0xFF; // the largest layout itself is fine
    record[1] = 4064 >> 8;
    EXPECT_EQ(ZQ_SetChipConfiguration(h, record.data()), ZQ_SUCCESS);
    EXPECT_EQ(requests_of(*chip, 0x40, 1).size(), 1u);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

TEST_F(VirtualChipTest, FailedLengthReadLeavesTheBufferAndReportsTheStall) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    // Added after the open and matched on the request number alone, so the first configuration
    // read is the one that stalls.
    chip->add_control_fault(
        {[](const vchip::setup_packet &s) { return s.request == 1; }, vchip::fault::stall});
    zqtest::log_capture log(1);
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0xEE);
    EXPECT_EQ(ZQ_GetChipConfiguration(h, buffer.data()), ZQ_STALLED);
    EXPECT_EQ(buffer[0], 0xEE);
    // The length of 4 identifies the length read as the transfer that failed.
    EXPECT_TRUE(log.contains("Ctrl transfer req_type:C0 req:01 value:0000 index:0000 len:4 error:"));
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

TEST_F(VirtualChipTest, ShortReplyIsAFailureNamingTheByteCount) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    // Two bytes would be enough to hold the length word, but fewer than the four requested still
    // counts as a failure.
    chip->add_control_fault(
        {[](const vchip::setup_packet &s) { return s.request == 1; }, vchip::fault::short_reply, 2});
    zqtest::log_capture log(1);
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0);
    EXPECT_EQ(ZQ_GetChipConfiguration(h, buffer.data()), ZQ_IO_FAILED);
    EXPECT_TRUE(log.contains("len:4 error:"));
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

TEST_F(VirtualChipTest, ConfigurationArgumentsAreChecked) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    uint8_t buffer[8] = {};
    EXPECT_EQ(ZQ_GetChipConfiguration(h, nullptr), ZQ_BAD_ARGUMENT);
    EXPECT_EQ(ZQ_GetChipConfiguration(nullptr, buffer), ZQ_BAD_HANDLE);
    EXPECT_EQ(ZQ_SetChipConfiguration(h, nullptr), ZQ_BAD_ARGUMENT);
    // The buffer is all zeros, a length that is a bad argument on an open handle. Getting the
    // handle error instead shows that the handle is checked first.
    EXPECT_EQ(ZQ_SetChipConfiguration(nullptr, buffer), ZQ_BAD_HANDLE);
    EXPECT_EQ(ZQ_GetFirmwareVersion(h, nullptr), ZQ_BAD_ARGUMENT);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

struct version_case {
    const char *name;
    const char *text;
    ZQ_STATUS status;
    // Compared only when the status is success; for a failing case the test expects the output to
    // stay untouched.
    uint32_t version;
};

// Test names and listings show the case name, never the bytes of the case.
void PrintTo(const version_case &c, std::ostream *os) {
    *os << c.name;
}

class FirmwareVersion : public VirtualChipTest, public ::testing::WithParamInterface<version_case> {};

TEST_P(FirmwareVersion, ParsesTheRevisionTextBeforeTheDash) {
    const version_case &c = GetParam();
    auto chip = plug_chip(1);
    chip->set_firmware_text(c.text);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    // A value no case expects, so a write on failure, even of 0, would show.
    uint32_t version = 0xA5A5A5A5;
    EXPECT_EQ(ZQ_GetFirmwareVersion(h, &version), c.status);
    EXPECT_EQ(version, c.status == ZQ_SUCCESS ? c.version : 0xA5A5A5A5);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

// The major number sits in the top byte, the minor in the next and the patch from bit 0 up:
// 2.10.300 gives 02, 0A and 012C, so a patch above 255 survives. Without a dash the text is
// refused, while numbers missing before the dash count as 0.
INSTANTIATE_TEST_SUITE_P(Texts, FirmwareVersion,
                         ::testing::Values(version_case{"three_numbers", "1.2.3-rc", ZQ_SUCCESS, 0x01020003},
                                           version_case{"patch_not_masked", "2.10.300-x", ZQ_SUCCESS,
                                                        0x020A012C},
                                           version_case{"no_dash", "1.2.3", ZQ_IO_FAILED, 0},
                                           version_case{"missing_patch", "4.5-beta", ZQ_SUCCESS, 0x04050000},
                                           version_case{"empty_text", "-", ZQ_SUCCESS, 0}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

} // namespace
