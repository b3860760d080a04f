// SPDX-License-Identifier: MIT
// A chip whose stored configuration record is damaged: too short for its own length word,
// a length word of 0xFFFF, no record at all, or random bytes.  A read either moves exactly the
// record the length word names or fails without writing past the largest layout.
#include <random>
#include <string>
#include <vector>

#include "tests/library/virtual_chip_fixture.h"

namespace zqtest {
namespace {

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto &b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

std::vector<uint8_t> with_length_word(std::vector<uint8_t> bytes, uint16_t word) {
    bytes[0] = static_cast<uint8_t>(word & 0xFF);
    bytes[1] = static_cast<uint8_t>(word >> 8);
    return bytes;
}

struct record_case {
    const char *name;
    std::vector<uint8_t> stored;
    bool readable; // the read succeeds and returns the stored record
};

void PrintTo(const record_case &c, std::ostream *out) {
    *out << c.name;
}

class DamagedRecord : public VirtualChipTest, public ::testing::WithParamInterface<record_case> {};

TEST_P(DamagedRecord, ReadMovesTheNamedBytesOrFailsWithinTheLargestLayout) {
    auto chip = plug_chip(1);
    chip->set_record(GetParam().stored);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    // Guard bytes after the largest layout must never be touched.
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE + 256, 0xEE);
    const ZQ_STATUS status = ZQ_GetChipConfiguration(h, buffer.data());
    for (size_t i = ZQ_CONFIG_RECORD_SIZE; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
    if (GetParam().readable) {
        ASSERT_EQ(status, ZQ_SUCCESS);
        const std::vector<uint8_t> &stored = GetParam().stored;
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<long>(stored.size())),
                  stored);
        EXPECT_EQ(buffer[stored.size()], 0xEE);
    } else {
        EXPECT_EQ(status, ZQ_IO_FAILED);
    }
    // The handle keeps working after the failure.
    chip->set_record(with_length_word(std::vector<uint8_t>(64, 0x11), 64));
    ASSERT_EQ(ZQ_GetChipConfiguration(h, buffer.data()), ZQ_SUCCESS);
    EXPECT_EQ(buffer[2], 0x11);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Records, DamagedRecord,
    ::testing::Values(
        record_case{"ShorterThanItsLengthWord", with_length_word(random_bytes(100, 1), 4064), false},
        record_case{"LengthWordFFFF", with_length_word(random_bytes(4064, 2), 0xFFFF), false},
        record_case{"TwoBytesOnly", {0x00, 0x10}, false}, record_case{"Empty", {}, false},
        record_case{"RandomBytesNamingTheirOwnLength", with_length_word(random_bytes(1500, 3), 1500), true},
        record_case{"RandomBytesOfTheLegacySize", with_length_word(random_bytes(2768, 4), 2768), true}),
    [](const auto &tested) { return std::string(tested.param.name); });

// Random records with random length words, within and beyond the largest layout.
class RandomRecord : public VirtualChipTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RandomRecord, NeverWritesBeyondTheLargestLayout) {
    auto chip = plug_chip(1);
    // Length words up to 8191: about half of them name more than the largest layout.
    std::mt19937 random(GetParam());
    const auto chosen_word = static_cast<uint16_t>(random() % 0x2000);
    const std::vector<uint8_t> stored =
        with_length_word(random_bytes(ZQ_CONFIG_RECORD_SIZE, GetParam()), chosen_word);
    chip->set_record(stored);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE + 256, 0xEE);
    const ZQ_STATUS status = ZQ_GetChipConfiguration(h, buffer.data());
    const uint16_t word = static_cast<uint16_t>(stored[0] | stored[1] << 8);
    if (word <= ZQ_CONFIG_RECORD_SIZE && word >= 4) {
        EXPECT_EQ(status, ZQ_SUCCESS);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + word),
                  std::vector<uint8_t>(stored.begin(), stored.begin() + word));
    } else if (word > ZQ_CONFIG_RECORD_SIZE) {
        EXPECT_EQ(status, ZQ_IO_FAILED);
    }
    ::testing::Test::RecordProperty("length_word", word);
    for (size_t i = ZQ_CONFIG_RECORD_SIZE; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRecord, ::testing::Range(10u, 16u));

} // namespace
} // namespace zqtest
