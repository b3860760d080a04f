// SPDX-License-Identifier: MIT
// ZQ_Close while another thread keeps flushing the handle's pipes.  Both return: the close
// succeeds, and each flush ends with success, with ZQ_ABORTED when the close cut it short,
// or with ZQ_BAD_HANDLE once the handle is closed.  Rounds close at different moments of the
// flushes.
#include <atomic>
#include <chrono>
#include <future>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

using CloseDuringFlush = FifoChannelTest;

TEST_F(CloseDuringFlush, BothReturnAndTheFlushReportsSuccessOrAborted) {
    chip = plug_chip(1);
    const ZQ_TRANSFER_PARAMS params = fifo_params(512, 16, 4);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
        handle = open_index(0);
        ASSERT_NE(handle, nullptr);
        uint32_t moved = 0;
        ASSERT_EQ(write(pattern(3000), 5000, &moved), ZQ_SUCCESS); // data in both pipes

        std::atomic<int> flushes{0};
        std::atomic<ZQ_STATUS> unexpected{ZQ_SUCCESS};
        auto flusher = std::async(std::launch::async, [&, h = handle] {
            for (;;) {
                for (uint8_t endpoint : {fifo_in, fifo_out}) {
                    const ZQ_STATUS s = ZQ_FlushPipe(h, endpoint);
                    if (s == ZQ_BAD_HANDLE)
                        return;
                    if (s != ZQ_SUCCESS && s != ZQ_ABORTED)
                        unexpected = s;
                    flushes.fetch_add(1);
                }
            }
        });
        ASSERT_TRUE(eventually([&] { return flushes.load() >= 1 + round % 4; }));
        EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
        handle = nullptr;
        ASSERT_EQ(flusher.wait_for(30s), std::future_status::ready) << "the flush never returned";
        EXPECT_EQ(unexpected.load(), ZQ_SUCCESS) << "a flush reported " << unexpected.load();
    }
}

} // namespace
} // namespace zqtest
