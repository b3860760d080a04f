// SPDX-License-Identifier: MIT
#include "config_record/frame_rate.h"

#include <limits>

namespace zq::record {
namespace {

constexpr std::uint64_t kIntervalsPerSecond = 10000000; // 100 ns units

constexpr std::uint64_t PowerOfTen(int exponent) {
    std::uint64_t value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// "<numerator> / 10^decimals" as decimal text without trailing zeros after the point.
std::string DecimalText(std::uint64_t numerator, int decimals) {
    std::string digits = std::to_string(numerator);
    if (decimals == 0)
        return digits;
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    while (digits.back() == '0')
        digits.pop_back();
    if (digits.back() == '.')
        digits.pop_back();
    return digits;
}

} // namespace

std::optional<std::uint32_t> ParseFrameRate(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    std::uint64_t numerator = 0; // the rate times 10^decimals
    int decimals = 0;
    bool digits = false;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        if (point && ++decimals > kMaxFrameRateDecimals)
            return std::nullopt;
        digits = true;
        numerator = numerator * 10 + static_cast<std::uint64_t>(c - '0');
        // Past the highest rate already: the digits after this cannot bring it back.
        if (numerator > kMaxFrameRate * PowerOfTen(kMaxFrameRateDecimals))
            return std::nullopt;
    }
    if (!digits || numerator == 0 || numerator > kMaxFrameRate * PowerOfTen(decimals))
        return std::nullopt;
    const std::uint64_t interval = kIntervalsPerSecond * PowerOfTen(decimals) / numerator;
    if (interval > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(interval);
}

std::string FrameRateText(std::uint32_t interval) {
    if (interval == 0)
        return std::string();
    // The rates r with floor(10^7 / r) == interval lie in (10^7 / (interval + 1), 10^7 / interval].
    // With d decimals the candidates are n / 10^d for whole n in that range; the largest is the
    // one nearest to the exact rate.
    for (int decimals = 0; decimals <= kMaxFrameRateDecimals; ++decimals) {
        const std::uint64_t scaled = kIntervalsPerSecond * PowerOfTen(decimals);
        const std::uint64_t lowest = scaled / (std::uint64_t{interval} + 1) + 1;
        const std::uint64_t highest = scaled / interval;
        if (lowest <= highest)
            return DecimalText(highest, decimals);
    }
    return DecimalText(kIntervalsPerSecond * PowerOfTen(kMaxFrameRateDecimals) / interval,
                       kMaxFrameRateDecimals);
}

} // namespace zq::record
