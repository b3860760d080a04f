// SPDX-License-Identifier: MIT
// Record layouts of the ZQ312 configuration record and every offset that depends on them.
//
// Two layouts exist, told apart only by the record's length word: the current one (4064 bytes,
// 14 rows per frame table) and the legacy one (2768 bytes, 5 rows per frame table). Both share
// the general section up to byte 939; the per-channel frame blocks, control blocks and the tail
// follow it and move with the number of rows per frame table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zq::record {

enum class Layout : std::uint8_t { kCurrent, kLegacy };

// Bus speed of a frame section, in the order the sections follow one another in a frame block.
enum class Speed : std::uint8_t { kFull = 0, kHigh = 1, kSuper = 2 };

inline constexpr std::size_t kRecordCapacity = 4064;   // current record, and every record buffer
inline constexpr std::size_t kLegacyRecordSize = 2768; // what legacy firmware reports
inline constexpr int kChannelCount = 4;                // channels that have blocks in the record
inline constexpr int kSpeedCount = 3;

inline constexpr std::size_t kFrameRowSize = 12;
inline constexpr std::size_t kFormatHeaderSize = 8;
inline constexpr std::size_t kControlBlockSize = 252;
inline constexpr std::size_t kFrameBlocksStart = 940; // first byte after the general section

// Everything that differs between the layouts. The table below is the one place that holds it.
struct LayoutParams {
    std::size_t record_size;      // length word the firmware of this layout reports
    std::size_t rows_per_table;   // N: frame rows per frame section
    std::size_t frame_block_size; // bytes of one channel's frame block
    std::size_t control_blocks;   // offset of channel 1's control block
    std::size_t aux_config;       // offset of aux_config; i2c_address follows it
};

inline constexpr LayoutParams kCurrentLayout{4064, 14, 528, 3052, 4060};
inline constexpr LayoutParams kLegacyLayout{2768, 5, 204, 1756, 2764};

constexpr const LayoutParams &ParamsOf(Layout layout) {
    return layout == Layout::kCurrent ? kCurrentLayout : kLegacyLayout;
}

// The table values follow from N; these checks keep the table honest.
constexpr bool LayoutIsConsistent(const LayoutParams &p) {
    const std::size_t section = kFrameRowSize * p.rows_per_table + kFormatHeaderSize;
    return p.frame_block_size == kSpeedCount * section &&
           p.control_blocks == kFrameBlocksStart + kChannelCount * p.frame_block_size &&
           p.aux_config == p.control_blocks + kChannelCount * kControlBlockSize &&
           p.record_size == p.aux_config + 4;
}
static_assert(LayoutIsConsistent(kCurrentLayout));
static_assert(LayoutIsConsistent(kLegacyLayout));
static_assert(kCurrentLayout.record_size == kRecordCapacity);

// Current for a length of 4064 or more, legacy for anything below.
Layout LayoutForLength(std::uint16_t record_length);

// Offsets from the start of the record. Channel is 0 to 3, row 0 to N - 1; arguments outside
// those ranges throw std::out_of_range.
std::size_t RowsPerFrameTable(Layout layout);
std::size_t FrameBlockOffset(Layout layout, int channel);
std::size_t FrameSectionOffset(Layout layout, int channel, Speed speed);
std::size_t FrameRowOffset(Layout layout, int channel, Speed speed, int row);
std::size_t FormatHeaderOffset(Layout layout, int channel, Speed speed);
std::size_t ControlBlockOffset(Layout layout, int channel);
std::size_t AuxConfigOffset(Layout layout);
std::size_t I2cAddressOffset(Layout layout);
std::size_t TailOffset(Layout layout); // the last two bytes, not interpreted
inline constexpr std::size_t kTailSize = 2;

} // namespace zq::record
