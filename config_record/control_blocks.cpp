// SPDX-License-Identifier: MIT
#include "config_record/control_blocks.h"

#include <stdexcept>
#include <string>

#include "config_record/layout.h"

namespace zq::record {
namespace {

// Reads and writes the control block of a channel: value ranges, two 32-bit maps, two 24-bit masks
// and some single bytes. Block finds where the channel's block starts, and the accessors add a
// field offset to it. A range item and lane go through RangeIndex to ValueOffset, which checks the
// index before it forms an offset. The control tables tie each control to its map bit and, where
// it has one, its mask bit, and StoreControlFlags and LoadControlFlags work from them. Rows are
// found by position, so their order must match the enum and the flag arrays.
constexpr std::array<RangeField, 18> kRangeFields{ranges::kExposureAbs,
                                                  ranges::kFocusAbs,
                                                  ranges::kIrisAbs,
                                                  ranges::kZoomAbs,
                                                  ranges::kPanTiltAbs,
                                                  ranges::kRollAbs,
                                                  ranges::kBacklight,
                                                  ranges::kBrightness,
                                                  ranges::kContrast,
                                                  ranges::kGain,
                                                  ranges::kHue,
                                                  ranges::kSaturation,
                                                  ranges::kSharpness,
                                                  ranges::kGamma,
                                                  ranges::kWbTemperature,
                                                  ranges::kWbComponent,
                                                  ranges::kDigitalMultiplier,
                                                  ranges::kDigitalMultiplierLimit};

constexpr std::array<ByteRange, 6> kUninterpreted{
    {{40, 8}, {64, 12}, {108, 16}, {126, 14}, {244, 5}, {250, 2}}};

// Each row holds a label, the bit in the read and write maps, and the bit in camera_controls.
// Focus (Absolute) and Focus (Auto) share map bit 6, and the auto row has no mask bit, so it adds
// nothing to camera_controls. CameraControl values index this table, so a row cannot move without
// the enum.
constexpr std::array<ControlBit, kCameraControlCount> kCameraBits{{
    {"Auto Exposure Mode", 0, 1},
    {"Auto Exposure Priority", 1, 2},
    {"Exposure Time (Absolute)", 2, 3},
    {"Exposure Time (Relative)", 3, 4},
    {"Focus (Absolute)", 6, 5},
    {"Focus (Auto)", 6, std::nullopt},
    {"Focus (Relative)", 5, 6},
    {"Iris (Absolute)", 7, 7},
    {"Iris (Relative)", 8, 8},
    {"Zoom (Absolute)", 9, 9},
    {"Zoom (Relative)", 10, 10},
    {"Pantilt (Absolute)", 11, 11},
    {"Pantilt (Relative)", 12, 12},
    {"Roll (Absolute)", 13, 13},
    {"Roll (Relative)", 14, 14},
}};

// The mask bit equals the row number here, but the map bits follow no such order: Brightness is
// map bit 16 and Backlight Compensation, eight rows later, is 15. ControlBitLabel compares against
// two of these labels letter by letter.
constexpr std::array<ControlBit, kProcessingControlCount> kProcessingBits{{
    {"Brightness", 16, 0},
    {"Contrast", 17, 1},
    {"Hue", 20, 2},
    {"Saturation", 21, 3},
    {"Sharpness", 22, 4},
    {"Gamma", 23, 5},
    {"White Balance Temperature", 24, 6},
    {"White Balance Component", 26, 7},
    {"Backlight Compensation", 15, 8},
    {"Gain", 18, 9},
    {"Power Line Frequencey", 19, 10},
    {"Hue (Auto)", 30, 11},
    {"White Balance Temperatur (Auto)", 25, 12},
    {"White Balance Component (Auto)", 27, 13},
    {"Digital Multiplier", 28, 14},
    {"Digital Multiplier Limit", 29, 15},
    {"Analog Video Standard", 31, 16},
}};

// The order in which the flags are written; Focus (Auto) after Focus (Absolute) decides bit 6.
constexpr std::array<CameraControl, kCameraControlCount> kCameraStoreOrder{
    CameraControl::kAutoExposureMode,     CameraControl::kAutoExposurePriority,
    CameraControl::kExposureTimeAbsolute, CameraControl::kExposureTimeRelative,
    CameraControl::kFocusAbsolute,        CameraControl::kFocusAuto,
    CameraControl::kFocusRelative,        CameraControl::kIrisAbsolute,
    CameraControl::kIrisRelative,         CameraControl::kPantiltAbsolute,
    CameraControl::kPantiltRelative,      CameraControl::kRollAbsolute,
    CameraControl::kRollRelative,         CameraControl::kZoomAbsolute,
    CameraControl::kZoomRelative};

// Indexed by map bit, unlike the control tables, which are indexed by control. Bit 6 needs a name
// of its own because two controls share it, and bit 4 belongs to no row of either table.
constexpr std::array<std::string_view, 32> kMapBitNames{"Auto Exposure Mode",
                                                        "Auto Exposure Priority",
                                                        "Exposure Time (Absolute)",
                                                        "Exposure Time (Relative)",
                                                        "Bit 4 (never set)",
                                                        "Focus (Relative)",
                                                        "Focus (Absolute) and Focus (Auto)",
                                                        "Iris (Absolute)",
                                                        "Iris (Relative)",
                                                        "Zoom (Absolute)",
                                                        "Zoom (Relative)",
                                                        "Pantilt (Absolute)",
                                                        "Pantilt (Relative)",
                                                        "Roll (Absolute)",
                                                        "Roll (Relative)",
                                                        "Backlight Compensation",
                                                        "Brightness",
                                                        "Contrast",
                                                        "Gain",
                                                        "Power Line Frequency",
                                                        "Hue",
                                                        "Saturation",
                                                        "Sharpness",
                                                        "Gamma",
                                                        "White Balance Temperature",
                                                        "White Balance Temperature (Auto)",
                                                        "White Balance Component",
                                                        "White Balance Component (Auto)",
                                                        "Digital Multiplier",
                                                        "Digital Multiplier Limit",
                                                        "Hue (Auto)",
                                                        "Analog Video Standard"};

// Fallback names kept as constants because BmBitName returns a string_view, which must not point
// at text built inside the call.
constexpr std::array<std::string_view, 24> kDn{"D0",  "D1",  "D2",  "D3",  "D4",  "D5",  "D6",  "D7",
                                               "D8",  "D9",  "D10", "D11", "D12", "D13", "D14", "D15",
                                               "D16", "D17", "D18", "D19", "D20", "D21", "D22", "D23"};

// Indexed by the bit number in the video standards byte.
constexpr std::array<std::string_view, 8> kVideoStandardBitNames{
    "None",          "NTSC - 525/60", "PAL - 625/50", "SECAM - 625/50",
    "NTSC - 625/50", "PAL - 525/60",  "Bit 6",        "Bit 7"};

// The start depends on both the layout and the channel, so the accessors ask here each time and
// hold only offsets relative to the block.
std::size_t Block(const ConfigRecord &r, int channel) {
    return ControlBlockOffset(r.layout(), channel);
}

std::size_t ValueOffset(const RangeField &field, int index) {
    // The check comes before the cast below, where a negative index would turn into a huge offset.
    if (index < 0 || index >= field.values) {
        throw std::out_of_range(std::string(field.name) + " has no value " + std::to_string(index));
    }
    // Values lie next to each other, so value 3 of a two-byte field starts 6 bytes after the
    // field's own offset.
    return field.offset + field.width * static_cast<std::size_t>(index);
}

std::uint32_t SetBit(std::uint32_t word, unsigned bit, bool on) {
    // The unsigned 1u matters for bit 31, which Analog Video Standard uses. The bit number must
    // stay below 32.
    return on ? (word | (1u << bit)) : (word & ~(1u << bit));
}

// Dn of camera_controls or processing_controls named by the 24-bit table, "Dn" otherwise.
std::string_view BmBitName(std::span<const ControlBit> table, int bit) {
    if (bit < 0 || bit >= 24)
        throw std::out_of_range("bmControls bit " + std::to_string(bit));
    for (const ControlBit &c : table) {
        // The optional is tested before it is read, since Focus (Auto) has no mask bit and must be
        // passed over.
        if (c.bm && *c.bm == bit)
            return c.label;
    }
    // Reached for bits without a row: bit 0 of the camera mask gives "D0", and bits 17 to 23 of
    // the processing mask give "D17" to "D23".
    return kDn[static_cast<std::size_t>(bit)];
}

} // namespace

// The span points at a constant table with static lifetime, so callers may keep it.
std::span<const RangeField> RangeFields() {
    return kRangeFields;
}
std::span<const ByteRange> UninterpretedControlBytes() {
    return kUninterpreted;
}

std::int64_t GetRangeValue(const ConfigRecord &r, int channel, const RangeField &field, int index) {
    // The raw value carries no sign yet; the field's is_signed decides below how it is read.
    const std::uint32_t raw = r.ReadLe(Block(r, channel) + ValueOffset(field, index), field.width);
    if (!field.is_signed)
        return raw;
    // Narrowing to the field's own width first is what restores the sign: a raw 0xFFFF in a signed
    // two-byte field becomes -1, while an unsigned field returns 65535. Any width other than 2 is
    // taken as 32 bits, so a signed field has to be two or four bytes wide. The 64-bit result
    // holds the full range of both signed and unsigned fields.
    return field.width == 2 ? static_cast<std::int64_t>(static_cast<std::int16_t>(raw))
                            : static_cast<std::int64_t>(static_cast<std::int32_t>(raw));
}

bool SetRangeValue(ConfigRecord &r, int channel, const RangeField &field, int index, std::int64_t value) {
    // No limit is checked here. The casts keep the low 32 bits in two's complement, so -1 is
    // passed on as 0xFFFFFFFF and GetRangeValue can recover it from a signed field.
    return r.WriteLe(Block(r, channel) + ValueOffset(field, index), field.width,
                     static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

int RangeIndex(const RangeField &field, RangeItem item, int lane) {
    if (lane < 0 || lane >= field.lanes)
        throw std::out_of_range(std::string(field.name) + " has no such lane");
    // Lanes are interleaved: all lanes of one item come before the next item. With two lanes, the
    // item numbered 2 has lane 0 at index 4 and lane 1 at index 5.
    return lane + field.lanes * static_cast<int>(item);
}

Range GetRange(const ConfigRecord &r, int channel, const RangeField &field, int lane) {
    // A field with one value has no default, resolution, minimum and maximum to tell apart; read
    // it through GetRangeValue with index 0.
    if (field.values == 1)
        throw std::invalid_argument(std::string(field.name) + " is a single value");
    // The values are matched to Range by position, so this order must stay the same as the order
    // of its members.
    return Range{GetRangeValue(r, channel, field, RangeIndex(field, RangeItem::kDefault, lane)),
                 GetRangeValue(r, channel, field, RangeIndex(field, RangeItem::kResolution, lane)),
                 GetRangeValue(r, channel, field, RangeIndex(field, RangeItem::kMinimum, lane)),
                 GetRangeValue(r, channel, field, RangeIndex(field, RangeItem::kMaximum, lane))};
}

bool SetRange(ConfigRecord &r, int channel, const RangeField &field, const Range &range, int lane) {
    if (field.values == 1)
        throw std::invalid_argument(std::string(field.name) + " is a single value");
    bool ok =
        SetRangeValue(r, channel, field, RangeIndex(field, RangeItem::kDefault, lane), range.default_value);
    // The call stands before "&& ok" on purpose: the other way round, one failure would
    // short-circuit and skip the remaining writes. All four parts are tried, and the result is
    // true only if each of them was stored.
    ok =
        SetRangeValue(r, channel, field, RangeIndex(field, RangeItem::kResolution, lane), range.resolution) &&
        ok;
    ok = SetRangeValue(r, channel, field, RangeIndex(field, RangeItem::kMinimum, lane), range.minimum) && ok;
    ok = SetRangeValue(r, channel, field, RangeIndex(field, RangeItem::kMaximum, lane), range.maximum) && ok;
    return ok;
}

std::uint32_t ReadMap(const ConfigRecord &r, int channel) {
    return r.ReadLe(Block(r, channel) + control_block::kReadMap, 4);
}
bool SetReadMap(ConfigRecord &r, int channel, std::uint32_t map) {
    return r.WriteLe(Block(r, channel) + control_block::kReadMap, 4, map);
}
std::uint32_t WriteMap(const ConfigRecord &r, int channel) {
    return r.ReadLe(Block(r, channel) + control_block::kWriteMap, 4);
}
bool SetWriteMap(ConfigRecord &r, int channel, std::uint32_t map) {
    return r.WriteLe(Block(r, channel) + control_block::kWriteMap, 4, map);
}
std::uint32_t CameraControls(const ConfigRecord &r, int channel) {
    return r.ReadLe(Block(r, channel) + control_block::kCameraControls, 3);
}
// The field is three bytes wide, so only bits 0 to 23 of bm have a place in it.
bool SetCameraControls(ConfigRecord &r, int channel, std::uint32_t bm) {
    return r.WriteLe(Block(r, channel) + control_block::kCameraControls, 3, bm);
}
std::uint32_t ProcessingControls(const ConfigRecord &r, int channel) {
    return r.ReadLe(Block(r, channel) + control_block::kProcessingControls, 3);
}
bool SetProcessingControls(ConfigRecord &r, int channel, std::uint32_t bm) {
    return r.WriteLe(Block(r, channel) + control_block::kProcessingControls, 3, bm);
}
std::uint8_t VideoStandards(const ConfigRecord &r, int channel) {
    return r.Byte(Block(r, channel) + control_block::kVideoStandards);
}
bool SetVideoStandards(ConfigRecord &r, int channel, std::uint8_t bits) {
    return r.SetByte(Block(r, channel) + control_block::kVideoStandards, bits);
}
std::uint8_t ControlReservedByte15(const ConfigRecord &r, int channel) {
    return r.Byte(Block(r, channel) + control_block::kReservedByte15);
}
// StoreControlFlags does not touch this byte; it changes only through this setter or a raw write
// to the record.
bool SetControlReservedByte15(ConfigRecord &r, int channel, std::uint8_t value) {
    return r.SetByte(Block(r, channel) + control_block::kReservedByte15, value);
}
PowerLineFrequency GetPowerLineFrequency(const ConfigRecord &r, int channel) {
    // A byte without an enumerator is kept as its number, so reading it and setting it again does
    // not change the record.
    return static_cast<PowerLineFrequency>(r.Byte(Block(r, channel) + control_block::kPowerLineFrequency));
}
bool SetPowerLineFrequency(ConfigRecord &r, int channel, PowerLineFrequency value) {
    return r.SetByte(Block(r, channel) + control_block::kPowerLineFrequency,
                     static_cast<std::uint8_t>(value));
}

std::span<const ControlBit> CameraControlBits() {
    return kCameraBits;
}
std::span<const ControlBit> ProcessingControlBits() {
    return kProcessingBits;
}

std::string_view MapBitName(int bit) {
    if (bit < 0 || bit >= 32)
        throw std::out_of_range("map bit " + std::to_string(bit));
    return kMapBitNames[static_cast<std::size_t>(bit)];
}
// Gives the display spelling for two table labels and passes any other name through. In that case
// the returned view still points at the caller's text, which must outlive it.
std::string_view ControlBitLabel(std::string_view name) {
    if (name == "Power Line Frequencey")
        return "Power Line Frequency";
    if (name == "White Balance Temperatur (Auto)")
        return "White Balance Temperature (Auto)";
    return name;
}
std::string_view CameraControlsBitName(int bit) {
    return BmBitName(kCameraBits, bit);
}
std::string_view ProcessingControlsBitName(int bit) {
    return BmBitName(kProcessingBits, bit);
}
std::string_view VideoStandardsBitName(int bit) {
    if (bit < 0 || bit >= 8)
        throw std::out_of_range("video standard bit " + std::to_string(bit));
    return kVideoStandardBitNames[static_cast<std::size_t>(bit)];
}

void StoreControlFlags(ConfigRecord &r, int channel, const ControlFlags &flags) {
    // Both maps start from the stored words, so a bit that belongs to no control, such as bit 4,
    // keeps its value.
    std::uint32_t read_map = ReadMap(r, channel);
    std::uint32_t write_map = WriteMap(r, channel);
    // The masks start from 0 instead and are built up from the flags alone, so a mask bit without
    // a row, such as camera bit 0, is cleared by every store.
    std::uint32_t camera_bm = 0;
    std::uint32_t processing_bm = 0;
    for (CameraControl control : kCameraStoreOrder) {
        const ControlBit &bit = kCameraBits[static_cast<std::size_t>(control)];
        const ReadWrite &rw = flags[control];
        // Focus (Absolute) and Focus (Auto) both write bit 6, and the later one wins. With
        // absolute readable and auto not, the bit is set and then cleared again, while the mask
        // bit of the absolute control stays set.
        read_map = SetBit(read_map, bit.map_bit, rw.read);
        write_map = SetBit(write_map, bit.map_bit, rw.write);
        // One permission is enough to announce a control. Only the row without a mask bit is left
        // out, which also keeps the empty optional from being read.
        if (bit.bm && (rw.read || rw.write))
            camera_bm |= 1u << *bit.bm;
    }
    for (std::size_t i = 0; i < kProcessingControlCount; ++i) {
        const ControlBit &bit = kProcessingBits[i];
        const ReadWrite &rw = flags.processing[i];
        read_map = SetBit(read_map, bit.map_bit, rw.read);
        write_map = SetBit(write_map, bit.map_bit, rw.write);
        // If Gain can be read but not written, bit 18 is set in the read map and cleared in the
        // write map, and mask bit 9 is set.
        if (bit.bm && (rw.read || rw.write))
            processing_bm |= 1u << *bit.bm;
    }
    // Starting from the stored byte keeps any bit at or above kVideoStandardCount.
    std::uint8_t standards = VideoStandards(r, channel);
    for (std::size_t i = 0; i < kVideoStandardCount; ++i) {
        standards =
            static_cast<std::uint8_t>(SetBit(standards, static_cast<unsigned>(i), flags.video_standards[i]));
    }
    // All five values are complete before the first is written, so an exception for a bad channel
    // from the reads above leaves the record untouched.
    SetReadMap(r, channel, read_map);
    SetWriteMap(r, channel, write_map);
    SetVideoStandards(r, channel, standards);
    SetCameraControls(r, channel, camera_bm);
    SetProcessingControls(r, channel, processing_bm);
}

ControlFlags LoadControlFlags(const ConfigRecord &r, int channel) {
    // Only the maps are read, not the two masks. A record whose masks disagree with its maps
    // therefore loads by its maps, and the next store rebuilds the masks to match.
    const std::uint32_t read_map = ReadMap(r, channel);
    const std::uint32_t write_map = WriteMap(r, channel);
    ControlFlags flags;
    for (std::size_t i = 0; i < kCameraControlCount; ++i) {
        // Both focus rows read bit 6, so they load with equal flags, and storing those flags again
        // leaves the bit as it was.
        flags.camera[i].read = (read_map >> kCameraBits[i].map_bit) & 1u;
        flags.camera[i].write = (write_map >> kCameraBits[i].map_bit) & 1u;
    }
    for (std::size_t i = 0; i < kProcessingControlCount; ++i) {
        // The row number is also the position in flags.processing, the same pairing that
        // StoreControlFlags uses.
        flags.processing[i].read = (read_map >> kProcessingBits[i].map_bit) & 1u;
        flags.processing[i].write = (write_map >> kProcessingBits[i].map_bit) & 1u;
    }
    const std::uint8_t standards = VideoStandards(r, channel);
    for (std::size_t i = 0; i < kVideoStandardCount; ++i)
        flags.video_standards[i] = (standards >> i) & 1u;
    return flags;
}

} // namespace zq::record
