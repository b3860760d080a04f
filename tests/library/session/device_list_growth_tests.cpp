// SPDX-License-Identifier: MIT
// The caller sizes its array from the count the library last gave it.  The list may grow
// before the copy (ZQ_Create refreshes it, the hotplug worker adds arrivals, a hotplug callback
// asks for a new count on its own thread), and the copy must still stay inside that array.
#include <atomic>
#include <cstring>
#include <vector>

#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::VirtualChipTest;

struct growth_case {
    const char *name;
    bool hotplug;        // the hotplug worker grows the list, else ZQ_Create's refresh does
    bool callback_lists; // the hotplug callback asks for the count on its thread, as callbacks may
};

void PrintTo(const growth_case &c, std::ostream *out) {
    *out << c.name;
}

std::atomic<int> arrivals{0};
std::atomic<bool> callback_lists{false};
void count_arrivals(uint64_t, ZQ_DEVICE_INFO *, int32_t arrived, void *) {
    if (callback_lists.load()) {
        uint32_t n = 0;
        EXPECT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    }
    arrivals += arrived;
}

class ListGrowth : public VirtualChipTest, public ::testing::WithParamInterface<growth_case> {};

TEST_P(ListGrowth, CopiesNoMoreRecordsThanTheLastCount) {
    plug_chip(1);
    // Listed before a client registers, whether or not an earlier case of the process made the
    // session already (a new session lists the bus itself).
    uint32_t listed = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&listed), ZQ_SUCCESS);
    arrivals = 0;
    callback_lists = GetParam().callback_lists;
    if (GetParam().hotplug) {
        ASSERT_EQ(ZQ_SetHotplugCallback(&count_arrivals, nullptr, 0), 1);
    }
    uint32_t n = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    ASSERT_EQ(n, 1u);

    plug_chip(2);
    if (GetParam().hotplug) {
        ASSERT_TRUE(zqtest::eventually([] { return arrivals.load() == 2; }));
    } else {
        ZQ_HANDLE second = nullptr;
        ASSERT_TRUE(zqtest::eventually(
            [&] { return ZQ_Create(reinterpret_cast<void *>(1), ZQ_MATCH_INDEX, &second) == ZQ_SUCCESS; }));
        EXPECT_EQ(ZQ_Close(second), ZQ_SUCCESS);
    }
    // The list holds two records now; the caller's array holds the one it was told of.
    std::vector<ZQ_DEVICE_INFO> array(2);
    std::memset(array.data(), 0xAB, array.size() * sizeof(ZQ_DEVICE_INFO));
    const std::vector<uint8_t> beyond(reinterpret_cast<uint8_t *>(&array[1]),
                                      reinterpret_cast<uint8_t *>(&array[1]) + sizeof(ZQ_DEVICE_INFO));
    uint32_t count = 99;
    ASSERT_EQ(ZQ_GetDeviceInfoList(array.data(), &count), ZQ_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(array[0].serial_text, "ZQ0001");
    EXPECT_EQ(std::memcmp(&array[1], beyond.data(), beyond.size()), 0) << "written past the caller's count";

    // A new count covers both.
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    ASSERT_EQ(n, 2u);
    ASSERT_EQ(ZQ_GetDeviceInfoList(array.data(), &count), ZQ_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(array[1].serial_text, "ZQ0002");
    if (GetParam().hotplug) {
        EXPECT_EQ(ZQ_SetHotplugCallback(&count_arrivals, nullptr, 1), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ListGrowth,
                         ::testing::Values(growth_case{"ThroughCreate", false, false},
                                           growth_case{"ThroughHotplug", true, false},
                                           growth_case{"ThroughACallbackThatLists", true, true}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

} // namespace
