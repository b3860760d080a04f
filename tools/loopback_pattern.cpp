// SPDX-License-Identifier: MIT
#include "tools/loopback_pattern.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace zqtools {
namespace {

constexpr size_t block_bytes = (size_t{1} << 20) + 8; // 1 MiB and a word: no chunk size divides it
constexpr uint64_t page_bytes = 4096;
constexpr uint64_t header_bytes = 8;
constexpr uint64_t mixer = 0x9E3779B97F4A7C15ull; // odd: every page number gives its own multiple

// Walks the stream's bytes [offset, offset + n) as runs: a run inside a page header (`header`
// true) or a run that equals the block from `block_at` on.  `visit(i, length, header, block_at)`
// gets the run's start in the piece; it answers false to stop the walk.
template <typename Visit>
void walk(uint64_t offset, size_t n, Visit visit) {
    size_t i = 0;
    while (i < n) {
        const uint64_t position = offset + i;
        const uint64_t in_page = position % page_bytes;
        size_t length = 0;
        bool go_on = true;
        if (in_page < header_bytes) {
            length = static_cast<size_t>(std::min<uint64_t>(header_bytes - in_page, n - i));
            go_on = visit(i, length, true, size_t{0});
        } else {
            const size_t block_at = static_cast<size_t>(position % block_bytes);
            length = static_cast<size_t>(
                std::min<uint64_t>({page_bytes - in_page, block_bytes - block_at, uint64_t{n - i}}));
            go_on = visit(i, length, false, block_at);
        }
        if (!go_on)
            return;
        i += length;
    }
}

} // namespace

loopback_pattern::loopback_pattern(uint64_t seed) : block_(block_bytes) {
    std::mt19937_64 gen(seed);
    for (size_t i = 0; i < block_bytes; i += 8) {
        const uint64_t w = gen();
        std::memcpy(block_.data() + i, &w, std::min<size_t>(8, block_bytes - i));
    }
}

uint8_t loopback_pattern::header_byte(uint64_t position) const {
    // The shift brings the high bits of the product down, so that neighbouring pages differ in
    // every byte of their headers.
    uint64_t page = (position / page_bytes) * mixer;
    page ^= page >> 29;
    const unsigned k = static_cast<unsigned>(position % page_bytes);
    return static_cast<uint8_t>(block_[position % block_bytes] ^ static_cast<uint8_t>(page >> (8 * k)));
}

void loopback_pattern::fill(uint64_t offset, uint8_t *out, size_t n) const {
    walk(offset, n, [&](size_t i, size_t length, bool header, size_t block_at) {
        if (header) {
            for (size_t k = 0; k < length; ++k)
                out[i + k] = header_byte(offset + i + k);
        } else {
            std::memcpy(out + i, block_.data() + block_at, length);
        }
        return true;
    });
}

size_t loopback_pattern::first_difference(uint64_t offset, const uint8_t *data, size_t n) const {
    size_t found = n;
    walk(offset, n, [&](size_t i, size_t length, bool header, size_t block_at) {
        if (!header && std::memcmp(data + i, block_.data() + block_at, length) == 0)
            return true;
        for (size_t k = 0; k < length; ++k) {
            const uint8_t expected = header ? header_byte(offset + i + k) : block_[block_at + k];
            if (data[i + k] != expected) {
                found = i + k;
                return false;
            }
        }
        return true;
    });
    return found;
}

} // namespace zqtools
