// SPDX-License-Identifier: MIT
// Data through channel 4 of a virtual chip: loopback, short and zero-length transfers, and
// reads that span buffers.
#include <mutex>
#include <thread>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using PipeLoopback = FifoChannelTest;

// Mixed write and read sizes; every byte arrives once, in order.  The emulated bus costs
// about a millisecond per transfer, so the stream uses 1 MiB buffers.
TEST_F(PipeLoopback, MixedSizesArriveByteIdenticalAndInOrder) {
    constexpr uint64_t total = 64ull << 20;
    open_fifo(fifo_params(1u << 20, 8, 4));
    const uint32_t write_sizes[] = {1, 511, 4096, 65537, 1u << 20, (3u << 20) + 7, 777777, 2u << 20};
    const uint32_t read_sizes[] = {(1u << 20) + 3, 13, 500000, 2u << 20, 4096, 99999};

    // Generous time-outs: a loaded machine under a sanitizer can stall a transfer for seconds.
    constexpr uint32_t timeout_ms = 60000;
    ZQ_STATUS write_result = ZQ_SUCCESS;
    // Joined on every way out of the test, a failed read included.
    std::jthread writer([&](std::stop_token stop) {
        uint64_t sent = 0;
        for (size_t i = 0; sent < total && write_result == ZQ_SUCCESS && !stop.stop_requested(); ++i) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(write_sizes[i % 8], total - sent));
            const std::vector<uint8_t> chunk = pattern(n, sent);
            uint32_t moved = 0;
            write_result = ZQ_WritePipeEx(handle, fifo_channel, chunk.data(), n, &moved, timeout_ms);
            if (write_result == ZQ_SUCCESS && moved != n)
                write_result = ZQ_TIMED_OUT;
            sent += moved;
        }
    });

    uint64_t received = 0;
    uint64_t first_mismatch = UINT64_MAX;
    std::vector<uint8_t> chunk;
    for (size_t i = 0; received < total; ++i) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(read_sizes[i % 6], total - received));
        uint32_t moved = 0;
        const ZQ_STATUS result = read(chunk, n, timeout_ms, &moved);
        ASSERT_TRUE(result == ZQ_SUCCESS && moved > 0)
            << "status " << result << " after " << received << " bytes";
        for (uint32_t k = 0; k < moved && first_mismatch == UINT64_MAX; ++k)
            if (chunk[k] != pattern_byte(received + k))
                first_mismatch = received + k;
        received += moved;
    }
    writer.join();
    EXPECT_EQ(write_result, ZQ_SUCCESS);
    EXPECT_EQ(first_mismatch, UINT64_MAX);
    EXPECT_EQ(received, total);
    EXPECT_EQ(read_queue(), 0u);
    EXPECT_TRUE(eventually([&] { return write_queue() == 0; }));
}

struct short_case {
    const char *name;
    uint32_t end_read_on_short;
    uint32_t timeout_ms;
};

class PipeShortTransfer : public FifoChannelTest, public ::testing::WithParamInterface<short_case> {};

// A 30-byte transfer ends a read of 100 at once when reads end on short transfers; otherwise
// the read waits for more until its deadline and then reports the 30 bytes it has.
TEST_P(PipeShortTransfer, EndsReadOnlyWhenAskedTo) {
    const short_case c = GetParam();
    open_fifo(fifo_params(32768, 16, 4, c.end_read_on_short));
    chip->queue_in(fifo_in, pattern(30));
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    EXPECT_EQ(read(got, 100, c.timeout_ms, &moved), ZQ_SUCCESS);
    ASSERT_EQ(moved, 30u);
    got.resize(30);
    EXPECT_EQ(got, pattern(30));
}

INSTANTIATE_TEST_SUITE_P(Modes, PipeShortTransfer,
                         ::testing::Values(short_case{"end_on_short", 1, 60000},
                                           short_case{"wait_for_more", 0, 300}),
                         [](const ::testing::TestParamInfo<short_case> &param_info) {
                             return std::string(param_info.param.name);
                         });

TEST_F(PipeLoopback, ZeroLengthTransferIsNeitherDataNorTheEndOfARead) {
    open_fifo(fifo_params(512, 16, 4, 1));
    chip->queue_in(fifo_in, {});
    std::vector<uint8_t> got;
    uint32_t moved = 99;
    EXPECT_EQ(read(got, 10, 300, &moved), ZQ_TIMED_OUT);
    EXPECT_EQ(moved, 0u);

    chip->queue_in(fifo_in, {});
    chip->queue_in(fifo_in, pattern(10));
    EXPECT_EQ(read(got, 10, 60000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(moved, 10u);
    EXPECT_EQ(got, pattern(10));
    EXPECT_EQ(read_queue(), 0u);
}

// Full buffers: a read takes the rest of one and the start of the next, which stays current.
TEST_F(PipeLoopback, ReadsSpanBuffersAndKeepTheRest) {
    open_fifo(fifo_params(512, 16, 4));
    chip->queue_in(fifo_in, pattern(512, 0));
    chip->queue_in(fifo_in, pattern(512, 512));
    ASSERT_TRUE(eventually([&] { return read_queue() == 1024; }));
    std::vector<uint8_t> got;
    uint32_t moved = 0;
    ASSERT_EQ(read(got, 508, 60000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, pattern(508, 0));
    ASSERT_EQ(read(got, 10, 60000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, pattern(10, 508));
    EXPECT_EQ(read_queue(), 506u);
    ASSERT_EQ(read(got, 506, 60000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(got, pattern(506, 518));
    EXPECT_EQ(read(got, 1, 0, &moved), ZQ_TIMED_OUT);
}

// A write larger than one buffer is cut into buffer-sized transfers: 70000 bytes with 32 KiB
// buffers go out as 32768, 32768 and 4464 bytes, in order.
TEST_F(PipeLoopback, LargeWriteIsCutIntoBufferSizedTransfers) {
    open_fifo(fifo_params(32768, 16, 4));
    std::mutex lock;
    std::vector<size_t> sizes;
    chip->set_out_sink(0x05, [&](const std::vector<uint8_t> &data) {
        std::lock_guard<std::mutex> guard(lock);
        sizes.push_back(data.size());
        return vchip::reply{};
    });
    const std::vector<uint8_t> bytes = pattern(70000);
    uint32_t moved = 0;
    ASSERT_EQ(write(bytes, 60000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(moved, 70000u);
    ASSERT_TRUE(eventually([&] { return chip->received(0x05).size() == 70000; }));
    EXPECT_EQ(chip->received(0x05), bytes);
    // The sink runs under the chip's lock: never take the chip's lock while holding ours.
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(sizes, (std::vector<size_t>{32768, 32768, 4464}));
}

} // namespace
} // namespace zqtest
