// SPDX-License-Identifier: MIT
#include "fuzz/descriptors/descriptor_mutator.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

namespace zqfuzz {
namespace {

// Changes a fuzzer input by editing whole USB descriptors. mutate sets byte 0 aside as the
// selector, parses the rest into a chain, applies one randomly chosen edit, usually refreshes the
// header's totals and writes the chain back within max_size. The helpers draw from one generator
// passed by reference, so adding or reordering draws changes what a given seed produces. Index 0
// of the chain is reserved for the configuration descriptor; insertions, removals and swaps start
// at index 1.
constexpr uint8_t config_type = 0x02;
constexpr uint8_t interface_type = 0x04;
constexpr uint8_t endpoint_type = 0x05;

using rng = std::minstd_rand;

template <class T, size_t N>
T pick(rng &r, const T (&values)[N]) {
    return values[r() % N];
}

uint8_t any_byte(rng &r) {
    return static_cast<uint8_t>(r());
}

// Values recognition and real devices care about, with a random byte now and then.
uint8_t interface_class(rng &r) {
    // Repeated entries weight the draw: 0x0E fills 3 of 12 places, so about a quarter of the picks
    // from this table give it.
    static const uint8_t v[] = {0x0E, 0x0E, 0x0E, 0xFF, 0xFF, 0x01, 0x03, 0x08, 0x09, 0x02, 0x0A, 0xFE};
    return r() % 8 == 0 ? any_byte(r) : pick(r, v);
}
uint8_t interface_subclass(rng &r) {
    static const uint8_t v[] = {0x01, 0x02, 0x06, 0x06, 0x05, 0x00, 0x03};
    return r() % 8 == 0 ? any_byte(r) : pick(r, v);
}
uint8_t interface_protocol(rng &r) {
    static const uint8_t v[] = {0x02, 0x02, 0x01, 0x00, 0x50, 0x03};
    return r() % 8 == 0 ? any_byte(r) : pick(r, v);
}
uint8_t endpoint_count(rng &r) {
    static const uint8_t v[] = {3, 3, 0, 1, 2, 4};
    return r() % 10 == 0 ? any_byte(r) : pick(r, v);
}

std::vector<uint8_t> interface_descriptor(uint8_t number, uint8_t alternate, uint8_t endpoints, uint8_t cls,
                                          uint8_t sub, uint8_t proto) {
    // The leading 9 is the descriptor's own length and must match the number of bytes listed; the
    // final 0 means no interface string.
    return {9, interface_type, number, alternate, endpoints, cls, sub, proto, 0};
}

std::vector<uint8_t> endpoint_descriptor(rng &r) {
    static const uint8_t addresses[] = {0x81, 0x86, 0x85, 0x05, 0x01, 0x82, 0x02};
    static const uint8_t attributes[] = {0x02, 0x03, 0x05, 0x01};
    static const uint16_t sizes[] = {1024, 512, 64, 8, 3072};
    // Kept in a variable because the size is split below, low byte first: 1024 (0x0400) becomes
    // 0x00, 0x04.
    const uint16_t size = pick(r, sizes);
    return {7,
            endpoint_type,
            pick(r, addresses),
            pick(r, attributes),
            static_cast<uint8_t>(size & 0xFF),
            static_cast<uint8_t>(size >> 8),
            static_cast<uint8_t>(r() % 5)};
}

// Descriptors that sit between interfaces and endpoints on real devices.
std::vector<uint8_t> other_descriptor(rng &r) {
    switch (r() % 6) {
    case 0: // interface association (video function)
        return {8,    0x0B, static_cast<uint8_t>(r() % 4), static_cast<uint8_t>(1 + r() % 3), 0x0E, 0x03,
                0x00, 0};
    case 1: // SuperSpeed endpoint companion
        return {6, 0x30, static_cast<uint8_t>(r() % 16), 0, 0, 0};
    case 2: // video control header
        return {13, 0x24, 0x01, 0x10, 0x01, 0x4D, 0x00, 0x80, 0x8D, 0x5B, 0x00, 0x01, 0x01};
    case 3: // HID
        return {9, 0x21, 0x11, 0x01, 0x00, 0x01, 0x22, 0x3F, 0x00};
    case 4: { // class-specific interface descriptor of some length
        // The first byte fixes the length, 3 to 28, and the loop fills up to it, so the framing
        // holds whatever the contents are.
        std::vector<uint8_t> d{static_cast<uint8_t>(3 + r() % 26), 0x24, static_cast<uint8_t>(r() % 0x13)};
        while (d.size() < d[0])
            d.push_back(any_byte(r));
        return d;
    }
    default: { // anything at all, well framed
        std::vector<uint8_t> d{static_cast<uint8_t>(2 + r() % 20), any_byte(r)};
        while (d.size() < d[0])
            d.push_back(any_byte(r));
        return d;
    }
    }
}

// The highest interface number so far plus one: where a new interface is likely to go.
uint8_t next_interface_number(const descriptor_chain &chain) {
    // Starting at -1 gives number 0 to a chain without interfaces; a highest number of 255 wraps
    // to 0 in the cast.
    int highest = -1;
    for (const auto &d : chain.descriptors)
        if (d.size() >= 3 && d[1] == interface_type)
            highest = std::max<int>(highest, d[2]);
    return static_cast<uint8_t>(highest + 1);
}

// An interface with the endpoints it announces, sometimes with a class-specific descriptor.
std::vector<std::vector<uint8_t>> interface_block(rng &r, const descriptor_chain &chain) {
    // One time in four the number is 0 to 3 whatever the chain holds, so it may repeat one already
    // in use.
    const uint8_t number = r() % 4 == 0 ? static_cast<uint8_t>(r() % 4) : next_interface_number(chain);
    const uint8_t alternate = r() % 4 == 0 ? static_cast<uint8_t>(1 + r() % 2) : 0;
    const uint8_t endpoints = endpoint_count(r);
    std::vector<std::vector<uint8_t>> block{interface_descriptor(
        number, alternate, endpoints, interface_class(r), interface_subclass(r), interface_protocol(r))};
    if (r() % 3 == 0)
        block.push_back(other_descriptor(r));
    // Usually as many endpoints follow as were announced, capped at 6 because the announced count
    // can be a random byte. One time in eight the number is 0 to 4 regardless, so the two can
    // disagree.
    const unsigned real = r() % 8 == 0 ? r() % 5 : std::min<unsigned>(endpoints, 6);
    for (unsigned i = 0; i < real; ++i) {
        block.push_back(endpoint_descriptor(r));
        if (r() % 2 == 0)
            block.push_back({6, 0x30, 0, 0, 0, 0});
    }
    return block;
}

// Indexes of the interface descriptors of the chain.
std::vector<size_t> interfaces_of(const descriptor_chain &chain) {
    // Only descriptors of at least 9 bytes qualify, because change_interface_field writes as far
    // as index 7 without checking the length again.
    std::vector<size_t> found;
    for (size_t i = 0; i < chain.descriptors.size(); ++i)
        if (chain.descriptors[i].size() >= 9 && chain.descriptors[i][1] == interface_type)
            found.push_back(i);
    return found;
}

// Answers an index from just after the header up to the end, so an insertion can also append. With
// a header and four descriptors in all, the result is 1 to 4. The + 1 in the divisor keeps it
// above zero for an empty chain.
size_t insert_position(rng &r, const descriptor_chain &chain) {
    const bool header = !chain.descriptors.empty() && chain.descriptors[0].size() >= 2 &&
                        chain.descriptors[0][1] == config_type;
    const size_t first = header ? 1 : 0;
    return first + r() % (chain.descriptors.size() - first + 1);
}

void change_interface_field(rng &r, descriptor_chain &chain) {
    const std::vector<size_t> interfaces = interfaces_of(chain);
    if (interfaces.empty())
        return;
    std::vector<uint8_t> &d = chain.descriptors[interfaces[r() % interfaces.size()]];
    switch (r() % 6) {
    case 0:
        d[2] = static_cast<uint8_t>(r() % 5);
        break; // bInterfaceNumber
    case 1:
        d[3] = static_cast<uint8_t>(r() % 3);
        break; // bAlternateSetting
    case 2:
        d[4] = endpoint_count(r);
        break;
    case 3:
        d[5] = interface_class(r);
        break;
    case 4:
        d[6] = interface_subclass(r);
        break;
    default:
        d[7] = interface_protocol(r);
        break;
    }
}

} // namespace

descriptor_chain descriptor_chain::parse(const uint8_t *data, size_t size) {
    descriptor_chain chain;
    size_t at = 0;
    // A length below 2 would not cover the two-byte head, and 0 would never advance; such a
    // length, or one running past the end, stops the cutting. For 03 04 AA 05 05 the first three
    // bytes form a descriptor and 05 05 becomes the tail.
    while (at + 2 <= size && data[at] >= 2 && at + data[at] <= size) {
        chain.descriptors.emplace_back(data + at, data + at + data[at]);
        at += data[at];
    }
    // Whatever was not cut is kept, so bytes() on an unedited chain gives back exactly the input.
    chain.tail.assign(data + at, data + size);
    return chain;
}

std::vector<uint8_t> descriptor_chain::bytes() const {
    std::vector<uint8_t> out;
    for (const auto &d : descriptors)
        out.insert(out.end(), d.begin(), d.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

void descriptor_chain::fix_header() {
    // Bytes 2 to 4 are written below, hence the minimum of 5.
    if (descriptors.empty() || descriptors[0].size() < 5 || descriptors[0][1] != config_type)
        return;
    // The tail counts because bytes() writes it out too. Interface numbers go into a set, since
    // alternate settings share a number: 0, 0, 1 count as 2.
    size_t total = tail.size();
    std::set<uint8_t> numbers;
    for (const auto &d : descriptors) {
        total += d.size();
        if (d.size() >= 3 && d[1] == interface_type)
            numbers.insert(d[2]);
    }
    descriptors[0][2] = static_cast<uint8_t>(total & 0xFF);
    descriptors[0][3] = static_cast<uint8_t>(total >> 8);
    descriptors[0][4] = static_cast<uint8_t>(numbers.size());
}

size_t mutate(uint8_t *data, size_t size, size_t max_size, unsigned seed,
              size_t (*byte_mutate)(uint8_t *data, size_t size, size_t max_size)) {
    rng r(seed);
    if (max_size < 2)
        return size;
    // An empty input has no selector byte to read, so it must go this way; about a quarter of the
    // others do as well.
    if (size == 0 || r() % 4 == 0)
        return byte_mutate(data, size, max_size);

    uint8_t selector = data[0];
    descriptor_chain chain = descriptor_chain::parse(data + 1, size - 1);
    // From here on the chain has at least one element and a configuration descriptor at index 0,
    // which the edits below rely on. The new header's total and interface count stay 0 until
    // fix_header fills them in.
    if (chain.descriptors.empty() || chain.descriptors[0][1] != config_type)
        chain.descriptors.insert(chain.descriptors.begin(), {9, config_type, 0, 0, 0, 1, 0, 0x80, 112});

    switch (r() % 10) {
    case 0:
    case 1: { // a new interface with its endpoints
        auto block = interface_block(r, chain);
        const size_t at = insert_position(r, chain);
        chain.descriptors.insert(chain.descriptors.begin() + static_cast<std::ptrdiff_t>(at), block.begin(),
                                 block.end());
        break;
    }
    case 2: // one descriptor of another kind
        chain.descriptors.insert(chain.descriptors.begin() +
                                     static_cast<std::ptrdiff_t>(insert_position(r, chain)),
                                 r() % 2 == 0 ? endpoint_descriptor(r) : other_descriptor(r));
        break;
    case 3: // drop one
        // The check also keeps the divisor below from being zero; the 1 + skips the header.
        if (chain.descriptors.size() > 1)
            chain.descriptors.erase(chain.descriptors.begin() + 1 +
                                    static_cast<std::ptrdiff_t>(r() % (chain.descriptors.size() - 1)));
        break;
    case 4: { // copy one elsewhere (another alternate setting, say)
        if (chain.descriptors.size() > 1) {
            const auto copy = chain.descriptors[1 + r() % (chain.descriptors.size() - 1)];
            chain.descriptors.insert(
                chain.descriptors.begin() + static_cast<std::ptrdiff_t>(insert_position(r, chain)), copy);
        }
        break;
    }
    case 5:
    case 6:
        change_interface_field(r, chain);
        break;
    case 7: // swap two
        // Two descriptors besides the header are needed. Both picks may land on the same one,
        // which leaves the chain as it was.
        if (chain.descriptors.size() > 2)
            std::swap(chain.descriptors[1 + r() % (chain.descriptors.size() - 1)],
                      chain.descriptors[1 + r() % (chain.descriptors.size() - 1)]);
        break;
    case 8: // the device descriptor's fields (see the harness): mostly the chip's, one off now and then
        // The flip changes one of the low four bits, giving 0x02, 0x01, 0x07 or 0x0B.
        selector = r() % 2 == 0 ? 0x03 : static_cast<uint8_t>(0x03 ^ (1u << (r() % 4)));
        break;
    default: // a damaged tail: cut the last descriptor short
        if (chain.descriptors.size() > 1) {
            std::vector<uint8_t> last = chain.descriptors.back();
            chain.descriptors.pop_back();
            // The new length is 0 to one less than the old, so at least one byte goes. The remains
            // move to the front of the tail, which bytes() writes straight after the descriptors,
            // so they keep their place in the output.
            last.resize(r() % last.size());
            chain.tail.insert(chain.tail.begin(), last.begin(), last.end());
        }
        break;
    }
    // One time in ten the header keeps its old totals, so that recognition also meets sets whose
    // header disagrees with their contents.
    if (r() % 10 != 0)
        chain.fix_header();

    std::vector<uint8_t> out = chain.bytes();
    // The + 1 is the selector. Whole descriptors go from the end, the header excepted, and the
    // totals are refreshed after each, even when the step above left them alone.
    while (out.size() + 1 > max_size && chain.descriptors.size() > 1) {
        chain.descriptors.pop_back();
        chain.fix_header();
        out = chain.bytes();
    }
    // Only the header and the tail are left, so the cut is by bytes: a max_size of 10 keeps nine
    // after the selector.
    if (out.size() + 1 > max_size)
        out.resize(max_size - 1);
    // The chain holds its own copies of the input, so data can be overwritten now.
    data[0] = selector;
    std::memcpy(data + 1, out.data(), out.size());
    return out.size() + 1;
}

} // namespace zqfuzz
