// SPDX-License-Identifier: MIT
#include "config_record/buffer_allocation.h"

#include <stdexcept>
#include <string>

#include "config_record/general_section.h"

namespace zq::record {
namespace {

// Reads, edits and checks the eight FIFO codes and eight burst codes of the record, and converts
// between codes, list indexes and bytes. The accessors pass their index through CodeIndex, which
// throws before an offset is formed, while the list conversions answer an unknown value with
// nullopt. CheckAllocation reports the first check that fails, and ProposedAllocation takes
// starting values from a table. A position in the burst table below is the list index of that
// code.
constexpr std::array<std::uint8_t, 5> kBurstCodes{0, 1, 2, 4, 8};

// Row n - 1 serves n channels. Both halves of each row add up to 8, so a row passes
// CheckAllocation as long as the FIFO codes of the second group are 0.
constexpr std::array<Allocation, 4> kProposed{{
    {{8, 0, 0, 0}, {8, 0, 0, 0}},
    {{4, 4, 0, 0}, {4, 4, 0, 0}},
    {{4, 2, 2, 0}, {4, 2, 2, 0}},
    {{2, 2, 2, 2}, {2, 2, 2, 2}},
}};

std::size_t CodeIndex(int index) {
    if (index < 0 || index >= kAllocCodeCount) {
        throw std::out_of_range("allocation code " + std::to_string(index) + " is not 0 to 7");
    }
    return static_cast<std::size_t>(index);
}

} // namespace

std::uint8_t FifoAlloc(const ConfigRecord &r, int index) {
    return r.Byte(general::kFifoAlloc + CodeIndex(index));
}
bool SetFifoAlloc(ConfigRecord &r, int index, std::uint8_t code) {
    // The code is stored as given, even above 8; a bad total shows up only in CheckAllocation.
    return r.SetByte(general::kFifoAlloc + CodeIndex(index), code);
}
std::uint8_t BurstAlloc(const ConfigRecord &r, int index) {
    return r.Byte(general::kBurstAlloc + CodeIndex(index));
}
bool SetBurstAlloc(ConfigRecord &r, int index, std::uint8_t code) {
    return r.SetByte(general::kBurstAlloc + CodeIndex(index), code);
}

int ChannelCount(const ConfigRecord &r) {
    int count = 0;
    // The scan stops at the first gap: codes 4, 0, 4, 0 count as one channel. Testing the limit
    // first keeps the second group out of the count.
    while (count < kChannelCount && FifoAlloc(r, count) != 0)
        ++count;
    return count;
}

void ClearUnusedChannels(ConfigRecord &r, int channel_count) {
    if (channel_count < 0 || channel_count > kChannelCount) {
        throw std::out_of_range("channel count " + std::to_string(channel_count) + " is not 0 to 4");
    }
    for (int c = channel_count; c < kChannelCount; ++c) {
        // The zero FIFO code is what ends the scan in ChannelCount.
        SetFifoAlloc(r, c, 0);
        SetBurstAlloc(r, c, 0);
    }
}

bool IsFifoTotalFull(const ConfigRecord &r) {
    unsigned sum = 0;
    for (int i = 0; i < kAllocCodeCount; ++i)
        sum += FifoAlloc(r, i);
    return sum == kPoolUnits;
}

bool AreBurstGroupsValid(const ConfigRecord &r) {
    for (int group = 0; group < kAllocCodeCount / kAllocGroupSize; ++group) {
        unsigned sum = 0;
        for (int i = group * kAllocGroupSize; i < (group + 1) * kAllocGroupSize; ++i) {
            // A burst code left behind at a position without FIFO space does not count: FIFO 4, 4,
            // 0, 0 with burst 4, 4, 2, 0 adds up to 8.
            if (FifoAlloc(r, i) != 0)
                sum += BurstAlloc(r, i);
        }
        // A sum of 0 passes, which lets an empty second group through.
        if (sum != 0 && sum != kPoolUnits)
            return false;
    }
    return true;
}

AllocationCheck CheckAllocation(const ConfigRecord &r) {
    if (!IsFifoTotalFull(r))
        return AllocationCheck::kFifoTotalNotFull;
    if (!AreBurstGroupsValid(r))
        return AllocationCheck::kBurstNotFull;
    return AllocationCheck::kOk;
}

std::optional<std::uint8_t> BurstIndexToCode(int index) {
    if (index < 0 || index >= static_cast<int>(kBurstCodes.size()))
        return std::nullopt;
    return kBurstCodes[static_cast<std::size_t>(index)];
}

std::optional<int> BurstCodeToIndex(std::uint8_t code) {
    for (std::size_t i = 0; i < kBurstCodes.size(); ++i) {
        if (kBurstCodes[i] == code)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> FifoIndexToCode(int index) {
    // The upper bound is inclusive, because 8 units, the whole pool, is a valid entry.
    if (index < 0 || index > static_cast<int>(kPoolUnits))
        return std::nullopt;
    return static_cast<std::uint8_t>(index);
}

std::optional<int> FifoCodeToIndex(std::uint8_t code) {
    if (code > kPoolUnits)
        return std::nullopt;
    return code;
}

std::uint32_t FifoIndexBytes(int index) {
    const auto code = FifoIndexToCode(index);
    return code ? *code * kAllocUnitBytes : 0;
}

std::uint32_t BurstIndexBytes(int index) {
    const auto code = BurstIndexToCode(index);
    // The index is not the number of units here: index 4 is code 8, so 16384 bytes, where FIFO
    // index 4 gives 8192.
    return code ? *code * kAllocUnitBytes : 0;
}

Allocation ProposedAllocation(int channel_count) {
    if (channel_count < 1 || channel_count > kChannelCount) {
        throw std::out_of_range("channel count " + std::to_string(channel_count) + " is not 1 to 4");
    }
    return kProposed[static_cast<std::size_t>(channel_count - 1)];
}

} // namespace zq::record
