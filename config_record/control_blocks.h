// SPDX-License-Identifier: MIT
// The 252-byte UVC control block of each channel (same in both layouts; its place is
// ControlBlockOffset): which controls the channel offers, its bmControls, video standards and the
// ranges (default, resolution, minimum, maximum) of every control.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "config_record/record.h"

namespace zq::record {

namespace control_block {
inline constexpr std::size_t kReadMap = 0;             // 4 bytes
inline constexpr std::size_t kWriteMap = 4;            // 4 bytes
inline constexpr std::size_t kCameraControls = 8;      // 3 bytes, camera terminal bmControls
inline constexpr std::size_t kProcessingControls = 11; // 3 bytes, processing unit bmControls
inline constexpr std::size_t kVideoStandards = 14;     // bmVideoStandards in bits 0 to 5
inline constexpr std::size_t kReservedByte15 = 15;     // written as 0 by the camera settings page
inline constexpr std::size_t kPowerLineFrequency = 249;
inline constexpr std::uint8_t kVideoStandardBits = 0x3F;
inline constexpr std::uint32_t kNeverSetMapBit = 1u << 4;
} // namespace control_block

// A range field: `values` integers of `width` bytes at `offset` in the block. Fields with two
// lanes interleave them (pan/tilt, blue/red): lane 0 default, lane 1 default, lane 0 resolution...
struct RangeField {
    std::string_view name;
    std::size_t offset;
    std::uint8_t width; // 2 or 4 bytes
    bool is_signed;
    std::uint8_t lanes;  // 1 or 2
    std::uint8_t values; // 4 per lane, or 1 for roll_abs
    std::array<std::string_view, 2> lane_names;
};

namespace ranges {
inline constexpr RangeField kExposureAbs{"exposure_abs", 16, 4, false, 1, 4, {}};
inline constexpr RangeField kFocusAbs{"focus_abs", 32, 2, false, 1, 4, {}};
inline constexpr RangeField kIrisAbs{"iris_abs", 48, 2, false, 1, 4, {}};
inline constexpr RangeField kZoomAbs{"zoom_abs", 56, 2, false, 1, 4, {}};
inline constexpr RangeField kPanTiltAbs{"pan_tilt_abs", 76, 4, true, 2, 8, {"pan", "tilt"}};
inline constexpr RangeField kRollAbs{"roll_abs", 124, 2, true, 1, 1, {}};
inline constexpr RangeField kBacklight{"backlight", 140, 2, false, 1, 4, {}};
inline constexpr RangeField kBrightness{"brightness", 148, 2, true, 1, 4, {}};
inline constexpr RangeField kContrast{"contrast", 156, 2, false, 1, 4, {}};
inline constexpr RangeField kGain{"gain", 164, 2, false, 1, 4, {}};
inline constexpr RangeField kHue{"hue", 172, 2, true, 1, 4, {}};
inline constexpr RangeField kSaturation{"saturation", 180, 2, false, 1, 4, {}};
inline constexpr RangeField kSharpness{"sharpness", 188, 2, false, 1, 4, {}};
inline constexpr RangeField kGamma{"gamma", 196, 2, false, 1, 4, {}};
inline constexpr RangeField kWbTemperature{"wb_temperature", 204, 2, false, 1, 4, {}};
inline constexpr RangeField kWbComponent{"wb_component", 212, 2, false, 2, 8, {"blue", "red"}};
inline constexpr RangeField kDigitalMultiplier{"digital_multiplier", 228, 2, false, 1, 4, {}};
inline constexpr RangeField kDigitalMultiplierLimit{"digital_multiplier_limit", 236, 2, false, 1, 4, {}};
} // namespace ranges

// Every range field in block order.
std::span<const RangeField> RangeFields();

// Byte ranges of the block that carry nothing the configurator knows; kept as read.
struct ByteRange {
    std::size_t offset;
    std::size_t size;
};
std::span<const ByteRange> UninterpretedControlBytes();

enum class RangeItem : std::uint8_t { kDefault = 0, kResolution = 1, kMinimum = 2, kMaximum = 3 };

// Value `index` (0 to values - 1) of a range field, sign-extended for signed fields.
std::int64_t GetRangeValue(const ConfigRecord &r, int channel, const RangeField &field, int index);
// Stores the low 8 × width bits of value (so 70000 in a 2-byte field becomes 4464).
bool SetRangeValue(ConfigRecord &r, int channel, const RangeField &field, int index, std::int64_t value);
// Index of an item in a lane: lane + lanes × item.
int RangeIndex(const RangeField &field, RangeItem item, int lane = 0);

struct Range {
    std::int64_t default_value = 0, resolution = 0, minimum = 0, maximum = 0;
    friend bool operator==(const Range &, const Range &) = default;
};
Range GetRange(const ConfigRecord &r, int channel, const RangeField &field, int lane = 0);
bool SetRange(ConfigRecord &r, int channel, const RangeField &field, const Range &range, int lane = 0);

// Raw fields of the block.
std::uint32_t ReadMap(const ConfigRecord &r, int channel);
bool SetReadMap(ConfigRecord &r, int channel, std::uint32_t map);
std::uint32_t WriteMap(const ConfigRecord &r, int channel);
bool SetWriteMap(ConfigRecord &r, int channel, std::uint32_t map);
std::uint32_t CameraControls(const ConfigRecord &r, int channel);       // 24 bits
bool SetCameraControls(ConfigRecord &r, int channel, std::uint32_t bm); // low 24 bits
std::uint32_t ProcessingControls(const ConfigRecord &r, int channel);
bool SetProcessingControls(ConfigRecord &r, int channel, std::uint32_t bm);
std::uint8_t VideoStandards(const ConfigRecord &r, int channel); // whole byte, bits 6 and 7 included
bool SetVideoStandards(ConfigRecord &r, int channel, std::uint8_t bits);
std::uint8_t ControlReservedByte15(const ConfigRecord &r, int channel);
bool SetControlReservedByte15(ConfigRecord &r, int channel, std::uint8_t value);

enum class PowerLineFrequency : std::uint8_t { kDisabled = 0, k50Hz = 1, k60Hz = 2 };
PowerLineFrequency GetPowerLineFrequency(const ConfigRecord &r, int channel); // may hold other codes
bool SetPowerLineFrequency(ConfigRecord &r, int channel, PowerLineFrequency value);

// The controls of the two flag pages. Camera terminal controls in page order:
enum class CameraControl : std::uint8_t {
    kAutoExposureMode,
    kAutoExposurePriority,
    kExposureTimeAbsolute,
    kExposureTimeRelative,
    kFocusAbsolute,
    kFocusAuto,
    kFocusRelative,
    kIrisAbsolute,
    kIrisRelative,
    kZoomAbsolute,
    kZoomRelative,
    kPantiltAbsolute,
    kPantiltRelative,
    kRollAbsolute,
    kRollRelative,
};
inline constexpr std::size_t kCameraControlCount = 15;
// Processing unit controls in page order:
enum class ProcessingControl : std::uint8_t {
    kBrightness,
    kContrast,
    kHue,
    kSaturation,
    kSharpness,
    kGamma,
    kWbTemperature,
    kWbComponent,
    kBacklight,
    kGain,
    kPowerLineFrequency,
    kHueAuto,
    kWbTemperatureAuto,
    kWbComponentAuto,
    kDigitalMultiplier,
    kDigitalMultiplierLimit,
    kAnalogVideoStandard,
};
inline constexpr std::size_t kProcessingControlCount = 17;
inline constexpr std::size_t kVideoStandardCount = 6;

struct ControlBit {
    std::string_view label;         // the page's label for the control
    std::uint8_t map_bit;           // bit in read_map and write_map
    std::optional<std::uint8_t> bm; // Dn in camera_controls / processing_controls
};
std::span<const ControlBit> CameraControlBits();     // indexed by CameraControl
std::span<const ControlBit> ProcessingControlBits(); // indexed by ProcessingControl

// Names of the bits of the raw fields, for listings and the JSON document.
std::string_view MapBitName(int bit); // 0 to 31
// A bit name as people read it: the JSON form keeps two misspelt names files hold.
std::string_view ControlBitLabel(std::string_view name);
std::string_view CameraControlsBitName(int bit);     // D0 to D23
std::string_view ProcessingControlsBitName(int bit); // D0 to D23
std::string_view VideoStandardsBitName(int bit);     // 0 to 7

struct ReadWrite {
    bool read = false;
    bool write = false;
    friend bool operator==(const ReadWrite &, const ReadWrite &) = default;
};
struct ControlFlags {
    std::array<ReadWrite, kCameraControlCount> camera{};
    std::array<ReadWrite, kProcessingControlCount> processing{};
    std::array<bool, kVideoStandardCount> video_standards{};
    ReadWrite &operator[](CameraControl c) { return camera[static_cast<std::size_t>(c)]; }
    ReadWrite &operator[](ProcessingControl c) { return processing[static_cast<std::size_t>(c)]; }
    const ReadWrite &operator[](CameraControl c) const { return camera[static_cast<std::size_t>(c)]; }
    const ReadWrite &operator[](ProcessingControl c) const { return processing[static_cast<std::size_t>(c)]; }
    friend bool operator==(const ControlFlags &, const ControlFlags &) = default;
};

// Updates bytes 0 to 14 of the channel's block: map bits from the flags (Focus (Auto) decides the
// shared bit 6; bit 4 is never touched), video standard bits 0 to 5 (6 and 7 kept), and
// camera_controls / processing_controls rebuilt from scratch: Dn set when Read or Write is set.
void StoreControlFlags(ConfigRecord &r, int channel, const ControlFlags &flags);
// The flags read back from the maps and video_standards; both Focus controls take bit 6.
ControlFlags LoadControlFlags(const ConfigRecord &r, int channel);

} // namespace zq::record
