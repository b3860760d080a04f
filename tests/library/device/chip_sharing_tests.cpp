// SPDX-License-Identifier: MIT
// One chip, two users: an open that finds the chip's interfaces held by another program (or
// another handle) is refused with ZQ_DEVICE_BUSY and a message, before it sends the chip
// anything, and the user that has the chip goes on undisturbed.
#include <string>
#include <vector>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

struct sharing_case {
    const char *name;
    bool first_fifo;  // the chip is held in FIFO mode (else: default mode)
    bool second_fifo; // the second open asks for FIFO mode
};

void PrintTo(const sharing_case &c, std::ostream *out) {
    *out << c.name;
}

class ChipSharing : public FifoChannelTest, public ::testing::WithParamInterface<sharing_case> {
protected:
    ZQ_STATUS open_second(bool fifo, ZQ_HANDLE *second) {
        if (fifo) {
            const ZQ_TRANSFER_PARAMS params = fifo_params();
            EXPECT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
        }
        return ZQ_Create(nullptr, ZQ_MATCH_INDEX, second);
    }
};

TEST_P(ChipSharing, SecondOpenIsRefusedAsBusyAndTheFirstGoesOn) {
    const sharing_case &c = GetParam();
    if (c.first_fifo) {
        open_fifo(fifo_params());
    } else {
        chip = plug_chip(1);
        handle = open_index(0);
        ASSERT_NE(handle, nullptr);
    }
    // The first user's stream is under way when the second one tries.
    if (c.first_fifo) {
        uint32_t moved = 0;
        ASSERT_EQ(write(pattern(20000), 5000, &moved), ZQ_SUCCESS);
    }
    const size_t setups_before = chip->fifo_setup_values().size();
    chip->clear_requests();

    log_capture log(1);
    ZQ_HANDLE second = reinterpret_cast<ZQ_HANDLE>(0x1);
    EXPECT_EQ(open_second(c.second_fifo, &second), ZQ_DEVICE_BUSY);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(log.contains("in use by another program")) << log.text();
    EXPECT_EQ(chip->fifo_setup_values().size(), setups_before) << "the refused open sent the FIFO set-up";
    for (const auto &r : chip->requests())
        EXPECT_NE(r.setup.request_type & 0x60, 0x40)
            << "the refused open sent vendor request " << +r.setup.request;

    if (c.first_fifo) {
        // Every byte of the first user's stream comes back to it, in order.
        std::vector<uint8_t> got;
        uint32_t moved = 0;
        ASSERT_EQ(read(got, 20000, 5000, &moved), ZQ_SUCCESS);
        EXPECT_EQ(moved, 20000u);
        EXPECT_TRUE(got == pattern(20000));
    } else {
        uint32_t version = 0;
        EXPECT_EQ(ZQ_GetFirmwareVersion(handle, &version), ZQ_SUCCESS);
    }
    // Once the first user is done, the chip opens.
    ASSERT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
    EXPECT_EQ(open_second(c.second_fifo, &second), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_Close(second), ZQ_SUCCESS);
}

// The transfer parameters belong to the open that succeeds: a FIFO open refused as busy leaves
// them in place, so the retry opens the channel with its pipes without setting them again.
TEST_F(FifoChannelTest, RefusedOpenLeavesTheTransferParametersForTheRetry) {
    open_fifo(fifo_params());
    const ZQ_TRANSFER_PARAMS params = fifo_params();
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    ZQ_HANDLE second = nullptr;
    ASSERT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &second), ZQ_DEVICE_BUSY);
    ASSERT_EQ(ZQ_Close(handle), ZQ_SUCCESS);

    handle = open_index(0); // no ZQ_SetTransferParams in between
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> sent = pattern(10000);
    uint32_t moved = 0;
    ASSERT_EQ(write(sent, 5000, &moved), ZQ_SUCCESS);
    std::vector<uint8_t> got;
    ASSERT_EQ(read(got, 10000, 5000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(moved, 10000u);
    EXPECT_TRUE(got == sent);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChipSharing,
                         ::testing::Values(sharing_case{"FifoThenFifo", true, true},
                                           sharing_case{"FifoThenDefault", true, false},
                                           sharing_case{"DefaultThenFifo", false, true},
                                           sharing_case{"DefaultThenDefault", false, false}),
                         [](const auto &tested) { return std::string(tested.param.name); });

} // namespace
} // namespace zqtest
