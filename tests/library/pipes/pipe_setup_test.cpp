// SPDX-License-Identifier: MIT
// Setting channel 4 up under awkward conditions: fewer buffers than URBs, and an IN stream
// that completes transfers as fast as they are submitted.
#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using PipeSetup = FifoChannelTest;

TEST_F(PipeSetup, FewerBuffersThanUrbsStillOpensAndMovesData) {
    open_fifo(fifo_params(4096, 2, 8));
    uint32_t moved = 0;
    ASSERT_EQ(write(pattern(10000), 5000, &moved), ZQ_SUCCESS);
    std::vector<uint8_t> all, got;
    while (all.size() < 10000) {
        ASSERT_EQ(read(got, 10000 - static_cast<uint32_t>(all.size()), 5000, &moved), ZQ_SUCCESS);
        all.insert(all.end(), got.begin(), got.begin() + moved);
    }
    EXPECT_EQ(all, pattern(10000));
}

TEST_F(PipeSetup, OpensWhileTheChipStreamsAndDeliversTheStreamInOrder) {
    chip = plug_chip(1);
    // The source outlives this body: the pipe keeps reading until TearDown closes it.
    auto produced = std::make_shared<uint64_t>(0);
    chip->set_in_source(fifo_in, [produced](size_t max_length) {
        std::vector<uint8_t> chunk = pattern(std::min<size_t>(max_length, 1000), *produced);
        *produced += chunk.size();
        return chunk;
    });
    const ZQ_TRANSFER_PARAMS params = fifo_params(4096, 16, 4);
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    handle = open_index(0);
    ASSERT_NE(handle, nullptr);
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    ASSERT_EQ(read(got, 20000, 10000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(moved, 20000u);
    EXPECT_EQ(got, pattern(20000));
}

// A buffer larger than a transfer can describe never reaches an open (where it would wrap
// negative): the parameters are refused, and the next open has no FIFO channel from them.
TEST_F(PipeSetup, BufferSizeBeyondATransferIsRefused) {
    chip = plug_chip(1);
    const ZQ_TRANSFER_PARAMS params = fifo_params(0x80000000u, 2, 2);
    EXPECT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_BAD_ARGUMENT);
    ZQ_HANDLE h = nullptr;
    ASSERT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h), ZQ_SUCCESS);
    uint32_t queued = 0;
    EXPECT_EQ(ZQ_GetReadQueueStatus(h, fifo_channel, &queued), ZQ_BAD_ARGUMENT);
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

} // namespace
} // namespace zqtest
