// SPDX-License-Identifier: MIT
// Helpers shared by the record tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "config_record/record.h"

namespace zq::record::testing {

// A record of the given length whose bytes (after the length word) are all `fill`.
inline ConfigRecord FilledRecord(std::uint16_t length, std::uint8_t fill) {
    std::vector<std::uint8_t> bytes(length < 2 ? 2 : length, fill);
    bytes[0] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(length >> 8);
    return *ConfigRecord::FromImage(bytes, nullptr);
}

// A record of the given length with random contents.
inline ConfigRecord RandomRecord(std::uint16_t length, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(length < 2 ? 2 : length);
    for (auto &b : bytes)
        b = static_cast<std::uint8_t>(rng());
    bytes[0] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(length >> 8);
    return *ConfigRecord::FromImage(bytes, nullptr);
}

inline std::vector<std::uint8_t> ImageOf(const ConfigRecord &r) {
    return std::vector<std::uint8_t>(r.Image().begin(), r.Image().end());
}

// Offsets at which two images differ.
inline std::vector<std::size_t> ChangedOffsets(const ConfigRecord &before, const ConfigRecord &after) {
    std::vector<std::size_t> changed;
    const auto a = before.Image();
    const auto b = after.Image();
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i])
            changed.push_back(i);
    }
    return changed;
}

} // namespace zq::record::testing
