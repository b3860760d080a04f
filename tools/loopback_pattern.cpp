// SPDX-License-Identifier: MIT
#include "tools/loopback_pattern.h"

#include <cstring>
#include <random>

namespace zqtools {
namespace {

constexpr size_t block_words = size_t{1} << 17;   // 1 MiB: a power of two, so the index wraps with a mask
constexpr uint64_t mixer = 0x9E3779B97F4A7C15ull; // odd: every index gives its own multiple

uint8_t byte_of(uint64_t word, size_t k) {
    return static_cast<uint8_t>(word >> (8 * k));
}

uint64_t load_word(const uint8_t *p) {
    uint64_t w = 0;
    for (size_t k = 0; k < 8; ++k)
        w |= static_cast<uint64_t>(p[k]) << (8 * k);
    return w;
}

void store_word(uint64_t w, uint8_t *p) {
    for (size_t k = 0; k < 8; ++k)
        p[k] = byte_of(w, k);
}

} // namespace

loopback_pattern::loopback_pattern(uint64_t seed) : block_(block_words) {
    std::mt19937_64 gen(seed);
    for (uint64_t &w : block_)
        w = gen();
}

uint64_t loopback_pattern::word(uint64_t index) const {
    // The shift brings the high bits of the product down, so that indexes a whole block apart
    // differ in every byte, not only in the high ones.
    uint64_t position = index * mixer;
    position ^= position >> 29;
    return block_[index & (block_words - 1)] ^ position;
}

void loopback_pattern::fill(uint64_t offset, uint8_t *out, size_t n) const {
    size_t i = 0;
    for (; i < n && (offset + i) % 8 != 0; ++i)
        out[i] = byte_of(word((offset + i) / 8), (offset + i) % 8);
    for (uint64_t index = (offset + i) / 8; i + 8 <= n; i += 8, ++index)
        store_word(word(index), out + i);
    for (; i < n; ++i)
        out[i] = byte_of(word((offset + i) / 8), (offset + i) % 8);
}

size_t loopback_pattern::first_difference(uint64_t offset, const uint8_t *data, size_t n) const {
    size_t i = 0;
    for (; i < n && (offset + i) % 8 != 0; ++i)
        if (data[i] != byte_of(word((offset + i) / 8), (offset + i) % 8))
            return i;
    for (uint64_t index = (offset + i) / 8; i + 8 <= n; i += 8, ++index)
        if (load_word(data + i) != word(index))
            break; // the byte loop below finds which byte
    for (; i < n; ++i)
        if (data[i] != byte_of(word((offset + i) / 8), (offset + i) % 8))
            return i;
    return n;
}

} // namespace zqtools
