// SPDX-License-Identifier: MIT
#include "config_record/layout.h"

#include <stdexcept>
#include <string>

namespace zq::record {
namespace {

// Turns a layout, channel, speed and row into byte offsets by adding sizes taken from the layout's
// parameter table. The finer frame offsets build on the coarser ones, so the channel check in
// FrameBlockOffset also guards sections, rows and format headers. The results are plain
// arithmetic; whether a given record reaches that far is decided by ConfigRecord.
void CheckChannel(int channel) {
    if (channel < 0 || channel >= kChannelCount) {
        throw std::out_of_range("channel " + std::to_string(channel) + " is not 0 to 3");
    }
}

std::size_t SectionSize(Layout layout) {
    return kFrameRowSize * ParamsOf(layout).rows_per_table + kFormatHeaderSize;
}

} // namespace

Layout LayoutForLength(std::uint16_t record_length) {
    return record_length >= kRecordCapacity ? Layout::kCurrent : Layout::kLegacy;
}

std::size_t RowsPerFrameTable(Layout layout) {
    return ParamsOf(layout).rows_per_table;
}

std::size_t FrameBlockOffset(Layout layout, int channel) {
    CheckChannel(channel);
    return kFrameBlocksStart + ParamsOf(layout).frame_block_size * static_cast<std::size_t>(channel);
}

std::size_t FrameSectionOffset(Layout layout, int channel, Speed speed) {
    const auto index = static_cast<std::size_t>(speed);
    if (index >= kSpeedCount)
        throw std::out_of_range("speed is not full, high or SuperSpeed");
    // A current section is 12 × 14 + 8 = 176 bytes, so channel 1 at kHigh starts at 940 + 528 +
    // 176 = 1644.
    return FrameBlockOffset(layout, channel) + index * SectionSize(layout);
}

std::size_t FrameRowOffset(Layout layout, int channel, Speed speed, int row) {
    // The limit depends on the layout: row 5 exists in the current one and throws in the legacy
    // one.
    if (row < 0 || static_cast<std::size_t>(row) >= RowsPerFrameTable(layout)) {
        throw std::out_of_range("frame row " + std::to_string(row) + " is outside the table");
    }
    return FrameSectionOffset(layout, channel, speed) + kFrameRowSize * static_cast<std::size_t>(row);
}

std::size_t FormatHeaderOffset(Layout layout, int channel, Speed speed) {
    // The header follows the last row: legacy channel 0 at kFull gives 940 + 12 × 5 = 1000.
    return FrameSectionOffset(layout, channel, speed) + kFrameRowSize * RowsPerFrameTable(layout);
}

std::size_t ControlBlockOffset(Layout layout, int channel) {
    CheckChannel(channel);
    return ParamsOf(layout).control_blocks + kControlBlockSize * static_cast<std::size_t>(channel);
}

std::size_t AuxConfigOffset(Layout layout) {
    return ParamsOf(layout).aux_config;
}
std::size_t I2cAddressOffset(Layout layout) {
    return ParamsOf(layout).aux_config + 1;
}
std::size_t TailOffset(Layout layout) {
    return ParamsOf(layout).aux_config + 2;
}

} // namespace zq::record
