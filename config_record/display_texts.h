// SPDX-License-Identifier: MIT
// The words the configurator pages and the command-line tool show for the record's codes. A code
// is the index of its text in the list unless a comment says otherwise; keeping the lists here
// makes every front end and the JSON document use the same words.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace zq::record::texts {

using TextList = std::span<const std::string_view>;

// device_flags
inline constexpr std::array<std::string_view, 2> kFifoClock{"100 MHz", "66 MHz"};
inline constexpr std::array<std::string_view, 2> kFifoMode{"245 Mode", "600 Mode"};
inline constexpr std::array<std::string_view, 2> kPowerSource{"Bus-powered", "Self-powered"};

// gpio01_config, gpio2_config
inline constexpr std::array<std::string_view, 2> kGpioDirection{"Input", "Output"};
inline constexpr std::array<std::string_view, 3> kGpioPull{"50K Pull-down", "Hi-Z", "50K Pull-up"};

// aux_config
// (the JSON form's names, which files hold) and as the pages show them
inline constexpr std::array<std::string_view, 4> kI2cSpeed{"Disabled", "1MHZ", "400KHZ", "100KHZ"};
inline constexpr std::array<std::string_view, 4> kI2cSpeedShown{"Disabled", "1 MHz", "400 kHz", "100 kHz"};

// "Channel Config": entry k - 1 for k channels
inline constexpr std::array<std::string_view, 4> kChannelConfig{"1 Channel", "2 Channels", "3 Channels",
                                                                "4 Channels"};

// FIFO buffer list: the code is the index. Burst buffer list: codes 0, 1, 2, 4, 8 (BurstIndexToCode).
inline constexpr std::array<std::string_view, 9> kFifoBuffer{"DISABLE", "2K",  "4K",  "6K", "8K",
                                                             "10K",     "12K", "14K", "16K"};
inline constexpr std::array<std::string_view, 5> kBurstBuffer{"DISABLE", "2K", "4K", "8K", "16K"};

// Format header colour codes
inline constexpr std::array<std::string_view, 6> kColorPrimaries{
    "Unspecified", "BT.709,sRGB", "BT.470-2(M)", "BT.470-2(B,G)", "SMPTE 170M", "SMPTE 240M"};
inline constexpr std::array<std::string_view, 8> kTransferCharacteristics{
    "Unspecified", "BT.709",     "BT.470-2(M)",   "BT.470-2(B,G)",
    "SMPTE 170M",  "SMPTE 240M", "Linear (V=LC)", "sRGB"};
inline constexpr std::array<std::string_view, 6> kMatrixCoefficients{
    "Unspecified", "BT.709", "FCC", "BT.470-2(B,G)", "SMPTE 170M (BT.601)", "SMPTE 240M"};

// power_line_frequency of a control block
inline constexpr std::array<std::string_view, 3> kPowerLineFrequency{"DISABLED", "50Hz", "60Hz"};

// video_standards bits 0 to 5
inline constexpr std::array<std::string_view, 6> kVideoStandards{
    "None", "NTSC - 525/60", "PAL - 625/50", "SECAM - 625/50", "NTSC - 625/50", "PAL - 525/60"};

// Frame pages, one per speed (full, high, SuperSpeed)
inline constexpr std::array<std::string_view, 3> kFramePageTitles{"FS Frame Info", "HS Frame Info",
                                                                  "SS Frame Info"};

// Messages of the allocation checks run before a record is written to the chip.
inline constexpr std::string_view kFifoTotalNotFull = "FIFO total allocation not equal to 16K";
inline constexpr std::string_view kBurstNotFull = "Burst allocation not equal to 16K";

// The text of a code, or nothing when the list has no entry for it.
inline std::optional<std::string_view> TextOf(TextList list, unsigned code) {
    if (code < list.size())
        return list[code];
    return std::nullopt;
}

// The code (index) of a text, compared exactly.
inline std::optional<unsigned> CodeOf(TextList list, std::string_view text) {
    for (unsigned i = 0; i < list.size(); ++i) {
        if (list[i] == text)
            return i;
    }
    return std::nullopt;
}

} // namespace zq::record::texts
