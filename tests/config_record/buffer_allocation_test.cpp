// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>

#include "config_record/buffer_allocation.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

// Checks the rules for sharing FIFO and burst memory among channels, whose codes form two runs of
// eight bytes in the record. A code counts units of 2K, so a full 16K pool is a sum of 8.
// WithAllocation turns two code arrays into a zero-filled record for the rule table and for
// ChannelCount, while the other tests write codes directly or start from a non-zero fill. The last
// test ties the parts together by storing what ProposedAllocation returns and running
// CheckAllocation and ChannelCount on it.
ConfigRecord WithAllocation(const std::array<std::uint8_t, 8> &fifo,
                            const std::array<std::uint8_t, 8> &burst) {
    auto rec = testing::FilledRecord(4064, 0);
    for (int i = 0; i < 8; ++i) {
        SetFifoAlloc(rec, i, fifo[static_cast<std::size_t>(i)]);
        SetBurstAlloc(rec, i, burst[static_cast<std::size_t>(i)]);
    }
    return rec;
}

// fifo_full and burst_valid are the answers expected from the two separate predicates, and result
// is the one from CheckAllocation, which tells the failed rule apart. FIFO codes are summed over
// all eight channels and must give 8. A burst code counts when its channel has a non-zero FIFO
// code; a counted sum of 8 passes, and so does 0.
struct CheckCase {
    const char *what;
    std::array<std::uint8_t, 8> fifo;
    std::array<std::uint8_t, 8> burst;
    bool fifo_full;
    bool burst_valid;
    AllocationCheck result;
};

TEST(config_record_AllocationChecks, FifoAndBurstRules) {
    // FIFO {4, 4, 0, 0, 2} sums to 10, so a code outside the first four channels is enough to
    // fail. With FIFO {8} and burst {4, 4}, the second channel has no FIFO, so 4 is counted and
    // the burst rule fails. With FIFO {4, 2, 0, 0, 2} the total is 8, but the fifth channel's
    // burst code 4 now counts beside the first group's 8, and the burst rule fails.
    const CheckCase cases[] = {
        {"one channel, all of both pools",
         {8, 0, 0, 0, 0, 0, 0, 0},
         {8, 0, 0, 0, 0, 0, 0, 0},
         true,
         true,
         AllocationCheck::kOk},
        {"stray code in the second group",
         {4, 4, 0, 0, 2, 0, 0, 0},
         {4, 4, 0, 0, 0, 0, 0, 0},
         false,
         true,
         AllocationCheck::kFifoTotalNotFull},
        {"FIFO at 8K only",
         {4, 0, 0, 0, 0, 0, 0, 0},
         {8, 0, 0, 0, 0, 0, 0, 0},
         false,
         true,
         AllocationCheck::kFifoTotalNotFull},
        {"burst of a channel without FIFO is not counted",
         {8, 0, 0, 0, 0, 0, 0, 0},
         {4, 4, 0, 0, 0, 0, 0, 0},
         true,
         false,
         AllocationCheck::kBurstNotFull},
        {"no burst buffer at all",
         {4, 4, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0},
         true,
         true,
         AllocationCheck::kOk},
        {"four channels",
         {2, 2, 2, 2, 0, 0, 0, 0},
         {2, 2, 2, 2, 0, 0, 0, 0},
         true,
         true,
         AllocationCheck::kOk},
        {"second group holds the FIFO",
         {0, 0, 0, 0, 4, 4, 0, 0},
         {0, 0, 0, 0, 4, 4, 0, 0},
         true,
         true,
         AllocationCheck::kOk},
        {"second group burst adds to 4",
         {4, 4, 0, 0, 0, 0, 0, 0},
         {4, 4, 0, 0, 0, 0, 0, 0},
         true,
         true,
         AllocationCheck::kOk},
        {"second group burst with its FIFO",
         {4, 2, 0, 0, 2, 0, 0, 0},
         {8, 0, 0, 0, 4, 0, 0, 0},
         true,
         false,
         AllocationCheck::kBurstNotFull},
        {"large codes do not wrap",
         {255, 255, 0, 0, 2, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0},
         false,
         true,
         AllocationCheck::kFifoTotalNotFull},
        {"burst over 16K",
         {4, 4, 0, 0, 0, 0, 0, 0},
         {8, 8, 0, 0, 0, 0, 0, 0},
         true,
         false,
         AllocationCheck::kBurstNotFull},
    };
    for (const auto &c : cases) {
        const auto rec = WithAllocation(c.fifo, c.burst);
        EXPECT_EQ(IsFifoTotalFull(rec), c.fifo_full) << c.what;
        EXPECT_EQ(AreBurstGroupsValid(rec), c.burst_valid) << c.what;
        EXPECT_EQ(CheckAllocation(rec), c.result) << c.what;
    }
}

// The first and last index of each run fix both: FIFO at 12 to 19, burst at 20 to 27. Index 8 has
// to throw, because 12 + 8 would land on the first burst code.
TEST(config_record_AllocationCodes, LieAtBytes12To27) {
    auto rec = testing::FilledRecord(4064, 0);
    SetFifoAlloc(rec, 0, 1);
    SetFifoAlloc(rec, 7, 2);
    SetBurstAlloc(rec, 0, 3);
    SetBurstAlloc(rec, 7, 4);
    EXPECT_EQ(rec.Byte(12), 1);
    EXPECT_EQ(rec.Byte(19), 2);
    EXPECT_EQ(rec.Byte(20), 3);
    EXPECT_EQ(rec.Byte(27), 4);
    EXPECT_THROW(FifoAlloc(rec, 8), std::out_of_range);
}

// The 0x77 fill makes a zeroed byte show up as a change. A count of 4 changes nothing and a count
// of 0 clears the first four channels; the second group, at bytes 16-19 and 24-27, stays as it was
// in both cases.
TEST(config_record_ClearUnusedChannels, ZeroesOnlyTheChannelsBeyondTheCount) {
    for (int n = 0; n <= 4; ++n) {
        auto rec = testing::FilledRecord(4064, 0x77);
        const auto before = rec;
        ClearUnusedChannels(rec, n);
        // The vectors are compared in order, so offsets go in ascending: FIFO bytes, then burst
        // bytes. For n = 2 the list is 14, 15, 22, 23.
        std::vector<std::size_t> expected;
        for (int c = n; c < 4; ++c) {
            if (before.Byte(static_cast<std::size_t>(12 + c)) != 0)
                expected.push_back(static_cast<std::size_t>(12 + c));
        }
        for (int c = n; c < 4; ++c)
            expected.push_back(static_cast<std::size_t>(20 + c));
        EXPECT_EQ(testing::ChangedOffsets(before, rec), expected) << n << " channels";
    }
    auto rec = testing::FilledRecord(4064, 0x77);
    ClearUnusedChannels(rec, 2);
    EXPECT_EQ(rec.Bytes(12, 16), (std::vector<std::uint8_t>{0x77, 0x77, 0, 0, 0x77, 0x77, 0x77, 0x77, 0x77,
                                                            0x77, 0, 0, 0x77, 0x77, 0x77, 0x77}));
    EXPECT_THROW(ClearUnusedChannels(rec, 5), std::out_of_range);
}

// Counting stops at the first zero code, so {4, 4, 0, 2} gives 2 and {0, 8, 0, 0} gives 0. The
// pool need not be full: {1, 1, 1, 0} uses 3 of 8 units and still counts 3 channels.
TEST(config_record_ChannelCount, CountsConsecutiveFifoCodesFromChannelOne) {
    struct Case {
        std::array<std::uint8_t, 8> fifo;
        int count;
    };
    for (const Case &c : {Case{{4, 4, 0, 2}, 2}, Case{{0, 8, 0, 0}, 0}, Case{{2, 2, 2, 2}, 4},
                          Case{{8, 0, 0, 0, 3}, 1}, Case{{1, 1, 1, 0}, 3}}) {
        EXPECT_EQ(ChannelCount(WithAllocation(c.fifo, {})), c.count);
    }
}

TEST(config_record_BurstList, IndexAndCodeMapBothWays) {
    // Index 0 means no buffer, and a higher index i has code 1 << (i - 1), which leaves codes in
    // between, such as 3, without an index.
    const std::uint8_t codes[] = {0, 1, 2, 4, 8};
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(BurstIndexToCode(index), codes[index]);
        EXPECT_EQ(BurstCodeToIndex(codes[index]), index);
    }
    // The cast to int prints the number; a std::uint8_t would be streamed as a character.
    for (std::uint8_t code : {3, 5, 6, 7, 9, 16, 255})
        EXPECT_FALSE(BurstCodeToIndex(code).has_value()) << int(code);
    EXPECT_FALSE(BurstIndexToCode(5).has_value());
    EXPECT_FALSE(BurstIndexToCode(-1).has_value());
    // Index 3 means different sizes in the two lists: burst code 4 is 4 * 2048 = 8192 bytes, while
    // the FIFO entry is 3 * 2048 = 6144.
    EXPECT_EQ(BurstIndexBytes(3), 8192u);
    EXPECT_EQ(FifoIndexBytes(3), 6144u);
    EXPECT_FALSE(FifoCodeToIndex(9).has_value());
}

TEST(config_record_ProposedAllocation, EveryProposalPassesTheChecks) {
    // Each row sums to 8 in both pools. Burst codes have no 3, so three channels cannot share
    // evenly and get 4 + 2 + 2.
    const Allocation expected[] = {{{8, 0, 0, 0}, {8, 0, 0, 0}},
                                   {{4, 4, 0, 0}, {4, 4, 0, 0}},
                                   {{4, 2, 2, 0}, {4, 2, 2, 0}},
                                   {{2, 2, 2, 2}, {2, 2, 2, 2}}};
    for (int k = 1; k <= 4; ++k) {
        const Allocation a = ProposedAllocation(k);
        EXPECT_EQ(a, expected[k - 1]);
        // Channels 5 to 8 keep the zeros of this fill; a leftover code there would push the FIFO
        // total above 8.
        auto rec = testing::FilledRecord(4064, 0);
        for (int c = 0; c < 4; ++c) {
            SetFifoAlloc(rec, c, a.fifo[static_cast<std::size_t>(c)]);
            SetBurstAlloc(rec, c, a.burst[static_cast<std::size_t>(c)]);
        }
        EXPECT_EQ(CheckAllocation(rec), AllocationCheck::kOk) << k;
        EXPECT_EQ(ChannelCount(rec), k);
    }
    EXPECT_THROW(ProposedAllocation(0), std::out_of_range);
}

} // namespace
} // namespace zq::record
