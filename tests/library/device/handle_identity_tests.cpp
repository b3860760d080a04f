// What a handle value stands for: exactly one open of one chip, for as long as it is open.
#include <set>

#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::VirtualChipTest;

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

} // namespace
