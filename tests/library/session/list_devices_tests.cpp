// SPDX-License-Identifier: MIT
// ZQ_ListDevices in each of its modes.
#include <cstring>

#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::chip_at_port;

// Three chips sit on the virtual bus for every test, at ports 1 to 3. List positions count from 0,
// so position p is the chip at port p + 1, and the expected texts follow from that.
class ListDevices : public zqtest::VirtualChipTest {
protected:
    void SetUp() override {
        for (uint8_t port = 1; port <= 3; ++port) {
            auto spec = chip_at_port(port);
            spec.product = "Product " + std::to_string(port);
            plug(spec);
        }
    }
};

// ZQ_LIST_SINGLE takes the position as the value of the pointer argument itself. Position 0 is
// therefore a null pointer, valid in that mode though refused in the other two.
void *position(uintptr_t p) {
    return reinterpret_cast<void *>(p);
}

// No ZQ_CreateDeviceInfoList comes first, so ZQ_ListDevices has to look at the bus by itself.
TEST_F(ListDevices, FirstCallOfTheProcessCountsTheBus) {
    uint32_t count = 0;
    EXPECT_EQ(ZQ_ListDevices(&count, nullptr, ZQ_LIST_COUNT), ZQ_SUCCESS);
    EXPECT_EQ(count, 3u);
}

TEST_F(ListDevices, SingleCopiesSerialOrProductText) {
    char text[32];
    // With no zero byte in the buffer beforehand, the comparison holds only if the call writes the
    // terminator too.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(ZQ_ListDevices(position(1), text, ZQ_LIST_SINGLE), ZQ_SUCCESS);
    EXPECT_STREQ(text, "ZQ0002");
    ASSERT_EQ(ZQ_ListDevices(position(0), text, ZQ_LIST_SINGLE | ZQ_MATCH_DESCRIPTION), ZQ_SUCCESS);
    EXPECT_STREQ(text, "Product 1");
    // Three chips fill positions 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(ZQ_ListDevices(position(3), text, ZQ_LIST_SINGLE), ZQ_NO_SUCH_DEVICE);
}

TEST_F(ListDevices, EveryStopsAtTheFirstNullBufferAndStillCountsAll) {
    char first[32] = {}, third[32] = {};
    void *buffers[3] = {first, nullptr, third};
    uint32_t count = 0;
    ASSERT_EQ(ZQ_ListDevices(buffers, &count, ZQ_LIST_EVERY | ZQ_MATCH_DESCRIPTION), ZQ_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(first, "Product 1");
    EXPECT_STREQ(third, ""); // never reached

    char a[32], b[32], c[32];
    // No null entry closes this array: the copying has to end with the third chip.
    void *all[3] = {a, b, c};
    ASSERT_EQ(ZQ_ListDevices(all, &count, ZQ_LIST_EVERY), ZQ_SUCCESS);
    EXPECT_STREQ(a, "ZQ0001");
    EXPECT_STREQ(b, "ZQ0002");
    EXPECT_STREQ(c, "ZQ0003");
}

TEST_F(ListDevices, FlagPrecedenceAndRefusals) {
    uint32_t count = 0;
    // COUNT wins over the other two.
    EXPECT_EQ(ZQ_ListDevices(&count, nullptr, ZQ_LIST_COUNT | ZQ_LIST_SINGLE | ZQ_LIST_EVERY), ZQ_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(ZQ_ListDevices(&count, nullptr, 0), ZQ_BAD_ARGUMENT);
    // The match flag only picks which text is copied; it does not count as a mode.
    EXPECT_EQ(ZQ_ListDevices(&count, nullptr, ZQ_MATCH_DESCRIPTION), ZQ_BAD_ARGUMENT);
    // Null places to write to are refused rather than written through.
    EXPECT_EQ(ZQ_ListDevices(nullptr, nullptr, ZQ_LIST_COUNT), ZQ_BAD_ARGUMENT);
    EXPECT_EQ(ZQ_ListDevices(position(0), nullptr, ZQ_LIST_SINGLE), ZQ_BAD_ARGUMENT);
    EXPECT_EQ(ZQ_ListDevices(nullptr, &count, ZQ_LIST_EVERY), ZQ_BAD_ARGUMENT);
}

TEST_F(ListDevices, InfoFunctionsRefuseNullArrays) {
    EXPECT_EQ(ZQ_CreateDeviceInfoList(nullptr), ZQ_BAD_ARGUMENT);
    EXPECT_EQ(ZQ_GetDeviceInfoList(nullptr, nullptr), ZQ_BAD_ARGUMENT);
    ZQ_DEVICE_INFO infos[3];
    uint32_t count = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&count), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_GetDeviceInfoList(infos, nullptr), ZQ_SUCCESS); // the count pointer may be null
    EXPECT_STREQ(infos[2].serial_text, "ZQ0003");
}

} // namespace
