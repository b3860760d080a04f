// SPDX-License-Identifier: MIT
// What a handle value stands for: exactly one open of one chip, for as long as it is open.
#include <set>

#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::VirtualChipTest;

struct record_state {
    uint32_t bits = 0;
    ZQ_HANDLE handle = nullptr;
};

record_state state_of(uint32_t index) {
    record_state s;
    EXPECT_EQ(ZQ_GetDeviceInfoDetail(index, &s.bits, nullptr, nullptr, nullptr, nullptr, nullptr, &s.handle),
              ZQ_SUCCESS);
    return s;
}

class HandleIdentity : public VirtualChipTest {};

// A value kept after its close never reaches a handle opened later: every open gets a value
// of its own, and the old one is refused without anything reaching the chip.
TEST_F(HandleIdentity, ClosedHandleValuesAreNeverHandedOutAgain) {
    auto chip = plug_chip(1);
    std::set<ZQ_HANDLE> values;
    ZQ_HANDLE previous = nullptr;
    for (int i = 0; i < 100; ++i) {
        ZQ_HANDLE h = open_index(0);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(values.insert(h).second) << "value of open " << i << " was handed out before";
        if (previous != nullptr) {
            chip->clear_requests();
            EXPECT_EQ(ZQ_EnableGPIO(previous, 1, 1), ZQ_BAD_HANDLE) << "open " << i;
            EXPECT_TRUE(chip->requests().empty()) << "open " << i;
            EXPECT_EQ(ZQ_Close(previous), ZQ_NO_SUCH_DEVICE);
        }
        EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
        previous = h;
    }
}

// A chip is open through one handle at a time: the interface a handle claims is its own (as
// usbfs gives an interface to one open file), so a second open of the chip is refused while the
// first lasts, and the record keeps naming the handle that has it.  Once that handle is closed
// the chip opens again.
TEST_F(HandleIdentity, ChipIsOpenThroughOneHandleAtATime) {
    plug_chip(1);
    ZQ_HANDLE first = open_index(0);
    ASSERT_NE(first, nullptr);
    ZQ_HANDLE second = reinterpret_cast<ZQ_HANDLE>(0x1);
    EXPECT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &second), ZQ_DEVICE_BUSY);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(state_of(0).bits & ZQ_DEVICE_IN_USE, ZQ_DEVICE_IN_USE);
    EXPECT_EQ(state_of(0).handle, first);

    ASSERT_EQ(ZQ_Close(first), ZQ_SUCCESS);
    EXPECT_EQ(state_of(0).bits & ZQ_DEVICE_IN_USE, 0u);
    EXPECT_EQ(state_of(0).handle, nullptr);
    second = open_index(0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(state_of(0).handle, second);
    EXPECT_EQ(ZQ_Close(second), ZQ_SUCCESS);
}

} // namespace
