// SPDX-License-Identifier: MIT
// The loopback's data: any piece of the stream is the same however it is cut, and a byte lost,
// repeated or moved is found at the place it happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/loopback_pattern.h"

namespace {

using zqtools::loopback_pattern;

constexpr uint64_t seed = 312;

std::vector<uint8_t> stream(uint64_t offset, size_t n) {
    std::vector<uint8_t> out(n);
    loopback_pattern(seed).fill(offset, out.data(), n);
    return out;
}

TEST(LoopbackPattern, PiecesAtAnyOffsetMatchTheWholeStream) {
    const loopback_pattern pattern(seed);
    const std::vector<uint8_t> whole = stream(0, 3 << 20); // beyond one block of the pattern
    for (const uint64_t offset : {0ull, 1ull, 7ull, 8ull, 13ull, (1ull << 20) - 3, (1ull << 20) + 5}) {
        for (const size_t n : {size_t{0}, size_t{1}, size_t{5}, size_t{8}, size_t{21}, size_t{70000}}) {
            std::vector<uint8_t> piece(n);
            pattern.fill(offset, piece.data(), n);
            ASSERT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + static_cast<long>(offset)))
                << "offset " << offset << ", " << n << " bytes";
            EXPECT_EQ(pattern.first_difference(offset, piece.data(), n), n);
        }
    }
}

TEST(LoopbackPattern, RepeatsNoBlock) {
    // A whole block of the stream lost would go unseen if the stream repeated it.
    const std::vector<uint8_t> whole = stream(0, 2 << 20);
    EXPECT_FALSE(std::equal(whole.begin(), whole.begin() + (1 << 20), whole.begin() + (1 << 20)));
}

struct damage_case {
    const char *name;
    uint64_t offset;                                   // where the received piece starts in the stream
    void (*damage)(std::vector<uint8_t> *, size_t at); // what went wrong at byte `at` of the piece
    size_t at;
    size_t found; // the byte first_difference must name
};

void lose_byte(std::vector<uint8_t> *d, size_t at) {
    d->erase(d->begin() + static_cast<long>(at));
    d->push_back(0);
}
void repeat_byte(std::vector<uint8_t> *d, size_t at) {
    d->insert(d->begin() + static_cast<long>(at), (*d)[at]);
    d->pop_back();
}
void swap_words(std::vector<uint8_t> *d, size_t at) {
    std::swap_ranges(d->begin() + static_cast<long>(at), d->begin() + static_cast<long>(at) + 8,
                     d->begin() + static_cast<long>(at) + 8);
}
void lose_block(std::vector<uint8_t> *d, size_t at) {
    d->erase(d->begin() + static_cast<long>(at), d->begin() + static_cast<long>(at) + (1 << 20));
    d->resize(d->size() + (1 << 20));
}
void flip_bit(std::vector<uint8_t> *d, size_t at) {
    (*d)[at] ^= 0x10;
}

class LoopbackPatternDamage : public ::testing::TestWithParam<damage_case> {};

TEST_P(LoopbackPatternDamage, IsFoundWhereItHappened) {
    const damage_case &c = GetParam();
    std::vector<uint8_t> received = stream(c.offset, 3 << 20);
    c.damage(&received, c.at);
    EXPECT_EQ(loopback_pattern(seed).first_difference(c.offset, received.data(), received.size()), c.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopbackPatternDamage,
                         ::testing::Values(damage_case{"LostByteInAWord", 0, lose_byte, 1000, 1000},
                                           damage_case{"LostByteAtAnUnalignedStart", 3, lose_byte, 2, 2},
                                           damage_case{"RepeatedByte", 16, repeat_byte, 4097, 4098},
                                           damage_case{"SwappedWords", 8, swap_words, 800, 800},
                                           damage_case{"LostWholeBlock", 0, lose_block, 64, 64},
                                           damage_case{"FlippedBitInTheTail", 0, flip_bit, (3 << 20) - 1,
                                                       (3 << 20) - 1}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

} // namespace
