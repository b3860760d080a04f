// SPDX-License-Identifier: MIT
// A long loopback (OUT 0x05 comes back on IN 0x85) during which the chip is pulled out at a
// random point.  What the chip received is the ground truth: together with what
// ZQ_GetUnsentBuffer gives back it is exactly, and in order, what ZQ_WritePipe accepted, and
// what the reader got back is a prefix of it.  Nothing lost, nothing duplicated.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

// The largest unplug point is 20000 + 399999 = 419999 bytes, so a 4 MiB stream leaves the writer
// plenty still to send when the chip goes.
constexpr size_t stream_limit = 4 * 1024 * 1024;

class UnplugLoopback : public FifoChannelTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(UnplugLoopback, AcceptedBytesAreDeliveredOrUnsentExactlyOnce) {
    const uint32_t seed = GetParam();
    std::mt19937 random(seed);
    open_fifo(fifo_params(1024 * (1 + random() % 4), 16, static_cast<uint8_t>(2 + random() % 3)));
    ASSERT_EQ(ZQ_SetPipeTimeout(handle, fifo_out, 2000), ZQ_SUCCESS);
    ASSERT_EQ(ZQ_SetPipeTimeout(handle, fifo_in, 100), ZQ_SUCCESS);
    const std::vector<uint8_t> stream = pattern(stream_limit, 0, seed);
    const size_t unplug_after = 20000 + random() % 400000; // bytes the chip has received

    std::atomic<size_t> accepted{0};
    std::atomic<bool> writer_done{false};
    // Each thread draws its sizes from a generator of its own, since std::mt19937 must not be
    // shared without a lock; the fixed offsets from the seed keep the sizes repeatable.
    std::thread writer([&, chunk_random = std::mt19937(seed + 1)]() mutable {
        size_t at = 0;
        while (at < stream.size()) {
            const uint32_t n =
                static_cast<uint32_t>(std::min<size_t>(1 + chunk_random() % 6000, stream.size() - at));
            uint32_t moved = 0;
            const ZQ_STATUS s = ZQ_WritePipe(handle, fifo_out, stream.data() + at, n, &moved, nullptr);
            // Counted before the status is looked at, so a write that times out halfway still adds
            // its part and the next one resumes at the first byte not accepted.
            at += moved;
            accepted.store(at);
            if (s != ZQ_SUCCESS && s != ZQ_TIMED_OUT)
                break;
        }
        writer_done = true;
    });
    std::vector<uint8_t> delivered;
    ZQ_STATUS reader_end = ZQ_SUCCESS;
    std::thread reader([&, chunk_random = std::mt19937(seed + 2)]() mutable {
        std::vector<uint8_t> chunk;
        // If this limit runs out, reader_end keeps ZQ_SUCCESS and the check after the join fails
        // instead of the test hanging.
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up) {
            const uint32_t n = 1 + chunk_random() % 8000;
            chunk.assign(n, 0);
            uint32_t moved = 0;
            const ZQ_STATUS s = ZQ_ReadPipe(handle, fifo_in, chunk.data(), n, &moved, nullptr);
            // Only the first `moved` bytes are data, the rest is zero fill. They are kept whatever
            // the status, as a read that fails may still have moved some.
            delivered.insert(delivered.end(), chunk.begin(), chunk.begin() + moved);
            if (s != ZQ_SUCCESS && s != ZQ_TIMED_OUT) {
                reader_end = s;
                return;
            }
        }
    });

    // Also ends when the writer stops early, so a failed write does not cost the full wait.
    const bool reached =
        eventually([&] { return chip->received(fifo_out).size() >= unplug_after || writer_done; }, 60s);
    // `reached` is asserted only after both joins: a fatal assertion returns from the test, and
    // destroying a std::thread that is still joinable terminates the process.
    bus->unplug(chip);
    writer.join();
    reader.join();
    ASSERT_TRUE(reached);
    EXPECT_EQ(reader_end, ZQ_DEVICE_GONE);

    const std::vector<uint8_t> back = take_unsent();

    const std::vector<uint8_t> received = chip->received(fifo_out);
    const size_t total = accepted.load();
    RecordProperty("received", static_cast<int>(received.size()));
    RecordProperty("unsent", static_cast<int>(back.size()));
    RecordProperty("delivered", static_cast<int>(delivered.size()));
    // Fatal because the comparisons below rely on it to stay inside `stream`. With 30000 received
    // and 5000 unsent, 35000 must have been accepted, and the unsent bytes are compared with
    // stream positions 30000 to 34999.
    ASSERT_EQ(received.size() + back.size(), total)
        << "received " << received.size() << ", unsent " << back.size();
    EXPECT_TRUE(std::equal(received.begin(), received.end(), stream.begin())) << "the chip got other bytes";
    EXPECT_TRUE(std::equal(back.begin(), back.end(), stream.begin() + static_cast<long>(received.size())))
        << "unsent bytes are not the rest of the accepted stream";
    // Shorter is fine, as looped back bytes can be lost with the chip; longer would run the
    // comparison past the end of `received`.
    ASSERT_LE(delivered.size(), received.size());
    EXPECT_TRUE(std::equal(delivered.begin(), delivered.end(), received.begin()))
        << "read back bytes are not a prefix of what the chip received";
}

INSTANTIATE_TEST_SUITE_P(Seeds, UnplugLoopback, ::testing::Values(1u, 2u, 3u, 4u, 5u));

} // namespace
} // namespace zqtest
