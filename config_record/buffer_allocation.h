// SPDX-License-Identifier: MIT
// FIFO and burst buffer allocation of the channels: two pools of 16384 bytes handed out in units
// of 2048 bytes. fifo_alloc and burst_alloc hold eight codes each; codes 0 to 3 belong to
// channels 1 to 4, codes 4 to 7 form a second group that only the checks look at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "config_record/record.h"

namespace zq::record {

inline constexpr int kAllocCodeCount = 8;
inline constexpr int kAllocGroupSize = 4;
inline constexpr std::uint32_t kAllocUnitBytes = 2048;
inline constexpr std::uint32_t kPoolBytes = 16384;
inline constexpr unsigned kPoolUnits = kPoolBytes / kAllocUnitBytes; // 8

// index 0 to 7; outside that range std::out_of_range
std::uint8_t FifoAlloc(const ConfigRecord &r, int index);
bool SetFifoAlloc(ConfigRecord &r, int index, std::uint8_t code);
std::uint8_t BurstAlloc(const ConfigRecord &r, int index);
bool SetBurstAlloc(ConfigRecord &r, int index, std::uint8_t code);

// Consecutive non-zero FIFO codes from channel 1 on (0 to 4).
int ChannelCount(const ConfigRecord &r);
// Zeroes FIFO and burst codes of channels channel_count + 1 to 4 (codes channel_count to 3);
// the second group is left alone. channel_count outside 0 to 4 throws std::out_of_range.
void ClearUnusedChannels(ConfigRecord &r, int channel_count);
// The eight FIFO codes add up to exactly 8 (16384 bytes).
bool IsFifoTotalFull(const ConfigRecord &r);
// In each group, the burst codes of positions with a non-zero FIFO code add up to 0 or 8.
bool AreBurstGroupsValid(const ConfigRecord &r);

// The checks in the order the writer runs them; the burst check only when the FIFO check passed.
enum class AllocationCheck : std::uint8_t { kOk, kFifoTotalNotFull, kBurstNotFull };
AllocationCheck CheckAllocation(const ConfigRecord &r);

// Burst list: index 0 to 4 <-> code 0, 1, 2, 4, 8. Other values have no counterpart.
std::optional<std::uint8_t> BurstIndexToCode(int index);
std::optional<int> BurstCodeToIndex(std::uint8_t code);
// FIFO list: the code is the index, 0 to 8.
std::optional<std::uint8_t> FifoIndexToCode(int index);
std::optional<int> FifoCodeToIndex(std::uint8_t code);
// Bytes a list entry stands for (0 for an index outside the list).
std::uint32_t FifoIndexBytes(int index);
std::uint32_t BurstIndexBytes(int index);

// The allocation proposed for a new channel count 1 to 4, as codes for channels 1 to 4.
struct Allocation {
    std::array<std::uint8_t, kAllocGroupSize> fifo{};
    std::array<std::uint8_t, kAllocGroupSize> burst{};
    friend bool operator==(const Allocation &, const Allocation &) = default;
};
Allocation ProposedAllocation(int channel_count);

} // namespace zq::record
