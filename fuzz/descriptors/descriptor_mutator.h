// SPDX-License-Identifier: MIT
// Structure-aware mutation of a fuzzer input made of a selector byte and a configuration
// descriptor set.  Byte-level mutation rarely produces a well-formed descriptor chain, so
// recognition would hardly ever get past the parser; this mutator works on whole descriptors
// instead: it inserts interface, endpoint, association and class-specific descriptors of the
// shapes real devices carry (video, audio, HID, hubs, vendor interfaces), deletes, duplicates
// and swaps them, changes the fields recognition looks at, and keeps wTotalLength and
// bNumInterfaces consistent most of the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zqfuzz {

// A configuration descriptor set cut into its descriptors (each starting with bLength and
// bDescriptorType); bytes that do not form a whole descriptor are kept as the tail.
struct descriptor_chain {
    std::vector<std::vector<uint8_t>> descriptors;
    std::vector<uint8_t> tail;

    static descriptor_chain parse(const uint8_t *data, size_t size);
    std::vector<uint8_t> bytes() const;
    // Sets wTotalLength and bNumInterfaces of a leading configuration descriptor.
    void fix_header();
};

// Mutates `data` (selector byte + descriptor set) in place; answers the new size, at most
// `max_size`.  `byte_mutate` is libFuzzer's own mutator, used for part of the mutations.
size_t mutate(uint8_t *data, size_t size, size_t max_size, unsigned seed,
              size_t (*byte_mutate)(uint8_t *data, size_t size, size_t max_size));

} // namespace zqfuzz
