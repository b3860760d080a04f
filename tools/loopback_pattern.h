// SPDX-License-Identifier: MIT
// The data zq312ctl loopback sends: a pseudo-random block of bytes repeated, whose length is not
// a power of two (so a whole chunk or buffer lost or repeated shifts the block and shows at the
// very byte), and in which the first 8 bytes of every 4 KiB page of the stream carry the page's
// number mixed in.  The block is made once, before the transfer is timed; afterwards making and
// checking the stream are memcpy and memcmp against the block, plus one word per page.  A byte
// lost, repeated or moved anywhere is found where it happened, or at the latest at the next
// page's header.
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
    // The stream's byte at `position` that lies in a page header.
    uint8_t header_byte(uint64_t position) const;

    std::vector<uint8_t> block_;
};

} // namespace zqtools
