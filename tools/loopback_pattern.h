// SPDX-License-Identifier: MIT
// The data zq312ctl loopback sends: a stream of 64-bit little-endian words in which word i is a
// pseudo-random block's word (i mod the block's length) mixed with i itself.  The block is made
// once, before the transfer is timed; making or checking the stream afterwards costs a load, a
// multiplication, a shift and two exclusive ors per word.  Because every word carries its own position, a
// byte lost, repeated or moved anywhere in the stream changes what follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zqtools {

class loopback_pattern {
public:
    explicit loopback_pattern(uint64_t seed);

    // The stream's bytes [offset, offset + n) into `out`.
    void fill(uint64_t offset, uint8_t *out, size_t n) const;
    // The first of the `n` bytes of `data` that differs from the stream's bytes from `offset`
    // on, or n when all agree.
    size_t first_difference(uint64_t offset, const uint8_t *data, size_t n) const;

private:
    uint64_t word(uint64_t index) const;

    std::vector<uint64_t> block_;
};

} // namespace zqtools
