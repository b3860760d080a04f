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

// Two handles on one chip: the chip is in use until the last of them is closed, and the
// record names a handle that is still open.
struct close_order_case {
    const char *name;
    bool newest_first;
};

void PrintTo(const close_order_case &c, std::ostream *out) {
    *out << c.name;
}

class TwoHandlesOnOneChip : public VirtualChipTest, public ::testing::WithParamInterface<close_order_case> {};

TEST_P(TwoHandlesOnOneChip, ChipStaysInUseUntilTheLastHandleCloses) {
    plug_chip(1);
    ZQ_HANDLE older = open_index(0);
    ZQ_HANDLE newer = open_index(0);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    ASSERT_NE(older, newer);
    EXPECT_EQ(state_of(0).bits & ZQ_DEVICE_IN_USE, ZQ_DEVICE_IN_USE);
    EXPECT_EQ(state_of(0).handle, newer);

    ZQ_HANDLE first = GetParam().newest_first ? newer : older;
    ZQ_HANDLE last = GetParam().newest_first ? older : newer;
    ASSERT_EQ(ZQ_Close(first), ZQ_SUCCESS);
    EXPECT_EQ(state_of(0).bits & ZQ_DEVICE_IN_USE, ZQ_DEVICE_IN_USE);
    EXPECT_EQ(state_of(0).handle, last);

    ASSERT_EQ(ZQ_Close(last), ZQ_SUCCESS);
    EXPECT_EQ(state_of(0).bits & ZQ_DEVICE_IN_USE, 0u);
    EXPECT_EQ(state_of(0).handle, nullptr);
}

INSTANTIATE_TEST_SUITE_P(CloseOrder, TwoHandlesOnOneChip,
                         ::testing::Values(close_order_case{"NewestFirst", true},
                                           close_order_case{"OldestFirst", false}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

} // namespace
