// SPDX-License-Identifier: MIT
// Frame rates as people write them, and the frame interval the record stores.
//
// A rate is frames per second in decimal, with up to 12 decimals ("30", "29.97", "59.94"). It
// becomes the interval 10000000 / FPS in 100 ns units, rounded down, as whole rates always did
// (30 gives 333333, 60 gives 166666, 29.97 gives 333667). An interval is shown as the shortest
// rate that gives it back, so a rate shown for a stored interval goes back into the record as
// exactly that interval.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zq::record {

// The highest rate a frame row takes.
inline constexpr std::uint32_t kMaxFrameRate = 1000;
inline constexpr int kMaxFrameRateDecimals = 12;

// The interval of a rate: nothing for text that is not a rate above 0 and at most kMaxFrameRate
// (blanks around it are allowed), or whose interval does not fit 32 bits.
std::optional<std::uint32_t> ParseFrameRate(std::string_view text);

// The shortest rate whose interval is `interval`; empty for 0. Intervals so long that no rate
// of 12 decimals gives them back (below 0.0032 frames per second) show their nearest rate.
std::string FrameRateText(std::uint32_t interval);

} // namespace zq::record
