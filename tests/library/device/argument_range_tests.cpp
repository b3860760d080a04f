// SPDX-License-Identifier: MIT
// Values beyond the width a call can carry are refused, never cut down to a value in range:
// a cut value would act on another index, another descriptor or another length than the
// caller named.
#include <vector>

#include "tests/library/virtual_chip_fixture.h"

namespace {

// Feeds library calls arguments wider than their request fields can carry and checks that each is
// turned down before anything reaches the virtual chip. A row pairs a case name with a function
// that makes one call on the given handle and buffer, so a single parameterised test can run them
// all. The edge tests cover the other side: values that just fit go through, and an over-wide open
// index opens no chip.
struct range_case {
    const char *name;
    ZQ_STATUS (*call)(ZQ_HANDLE handle, std::vector<uint8_t> &buffer);
};

void PrintTo(const range_case &c, std::ostream *out) {
    *out << c.name;
}

// Writes a little-endian length word at the front of the record. The high byte is fixed at 0, so
// this helper reaches only lengths up to 255.
ZQ_STATUS set_config_with_length(ZQ_HANDLE h, std::vector<uint8_t> &buffer, uint8_t length) {
    buffer[0] = length;
    buffer[1] = 0;
    return ZQ_SetChipConfiguration(h, buffer.data());
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// the row.
const range_case refused[] = {
    {"StringIndexAbove255",
     [](ZQ_HANDLE h, std::vector<uint8_t> &b) {
         return ZQ_GetStringDescriptor(h, 0x10000, reinterpret_cast<ZQ_STRING_DESCRIPTOR *>(b.data()));
     }},
    {"StringIndex258",
     [](ZQ_HANDLE h, std::vector<uint8_t> &b) {
         // Cut to eight bits, 0x102 becomes 2, an index the edge test below reads successfully, so
         // a cut would look like a success.
         return ZQ_GetStringDescriptor(h, 0x102, reinterpret_cast<ZQ_STRING_DESCRIPTOR *>(b.data()));
     }},
    {"DescriptorTypeAbove255",
     [](ZQ_HANDLE h, std::vector<uint8_t> &b) {
         // Cut to eight bits, 0x101 becomes 1, the USB device descriptor type, whose length is the
         // 18 bytes asked for.
         return ZQ_GetDescriptor(h, 0x101, 0, b.data(), 18, nullptr);
     }},
    {"DescriptorIndexAbove255",
     [](ZQ_HANDLE h, std::vector<uint8_t> &b) {
         return ZQ_GetDescriptor(h, 2, 0x100, b.data(), 9, nullptr);
     }},
    {"InterfaceIndexAbove255",
     [](ZQ_HANDLE h, std::vector<uint8_t> &b) {
         return ZQ_GetInterfaceDescriptor(h, 0x100, reinterpret_cast<ZQ_INTERFACE_DESCRIPTOR *>(b.data()));
     }},
    {"MemoryLengthAbove65535",
     [](ZQ_HANDLE h, std::vector<uint8_t> &b) { return ZQ_AccessMemory(h, 0, 0x100, b.data(), 0x10000); }},
    {"RecordLengthWord0",
     [](ZQ_HANDLE h, std::vector<uint8_t> &b) { return set_config_with_length(h, b, 0); }},
    {"RecordLengthWord1",
     [](ZQ_HANDLE h, std::vector<uint8_t> &b) { return set_config_with_length(h, b, 1); }},
    {"RecordLengthWord3",
     [](ZQ_HANDLE h, std::vector<uint8_t> &b) { return set_config_with_length(h, b, 3); }},
};

class ArgumentRange : public zqtest::VirtualChipTest, public ::testing::WithParamInterface<range_case> {};

TEST_P(ArgumentRange, RefusedWithoutAnyRequest) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    // Drops what plugging and opening recorded, so the empty list below speaks of the tested call
    // alone.
    chip->clear_requests();
    // Large enough to back the longest length in the table, 0x10000 bytes.
    std::vector<uint8_t> buffer(0x10000, 0);
    EXPECT_EQ(GetParam().call(h, buffer), ZQ_BAD_ARGUMENT);
    EXPECT_TRUE(chip->requests().empty());
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Cut, ArgumentRange, ::testing::ValuesIn(refused),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

class ArgumentRangeEdges : public zqtest::VirtualChipTest {};

// The largest values that fit still work.
TEST_F(ArgumentRangeEdges, ValuesThatFitAreUsedAsGiven) {
    auto chip = plug_chip(1);
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> buffer(70000, 0);
    chip->clear_requests();
    EXPECT_EQ(ZQ_GetStringDescriptor(h, 2, reinterpret_cast<ZQ_STRING_DESCRIPTOR *>(buffer.data())),
              ZQ_SUCCESS);
    ASSERT_EQ(chip->requests().size(), 1u);
    // USB puts the descriptor type in the high byte and the index in the low one: string type 3
    // with index 2 gives 0x0302.
    EXPECT_EQ(chip->requests()[0].setup.value, 0x0302);

    buffer[0] = 4; // the shortest record a length word can name: the word and two more bytes
    buffer[1] = 0;
    EXPECT_EQ(ZQ_SetChipConfiguration(h, buffer.data()), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

// An index too wide for a list position is not a position at all.
TEST_F(ArgumentRangeEdges, OpenIndexAboveFourBillionOpensNothing) {
    if (sizeof(uintptr_t) < 8)
        GTEST_SKIP() << "a pointer-sized index cannot exceed 32 bits here";
    plug_chip(1);
    // Starts non-null so that the check below proves the failed open cleared it.
    ZQ_HANDLE h = reinterpret_cast<ZQ_HANDLE>(1);
    // The low 32 bits are 0, the index of the one plugged chip, so a cut index would open it.
    const uint64_t index = 1ull << 32;
    EXPECT_EQ(ZQ_Create(reinterpret_cast<const void *>(static_cast<uintptr_t>(index)), ZQ_MATCH_INDEX, &h),
              ZQ_BAD_ARGUMENT);
    EXPECT_EQ(h, nullptr);
    uint32_t bits = 0;
    ASSERT_EQ(ZQ_GetDeviceInfoDetail(0, &bits, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              ZQ_SUCCESS);
    EXPECT_EQ(bits & ZQ_DEVICE_IN_USE, 0u);
}

} // namespace
