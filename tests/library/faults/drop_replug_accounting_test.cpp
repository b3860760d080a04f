// SPDX-License-Identifier: MIT
// A long FIFO loopback (OUT 0x05 comes back on IN 0x85) through a chip that keeps falling off
// the bus: it drops off after a random number of bytes or is pulled out at a random moment, and
// each time a fresh chip is plugged in and the stream goes on.  Every byte a write accepted is
// accounted for: read back, handed back unsent by ZQ_GetUnsentBuffer, or lost in the chip (what
// it held for the host when it left, which it reports).  The bytes read are the stream's bytes in
// order, the unsent ones are the end of what was written.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_THREAD__)
constexpr uint64_t stream_bytes = 64ull << 20; // a minute's work under ThreadSanitizer
#else
constexpr uint64_t stream_bytes = 256ull << 20;
#endif
constexpr uint32_t buffer_size = 32768;
constexpr uint16_t buffer_count = 32;
constexpr uint32_t seed = 2312;

// Follows the bytes of one direction of the stream from a start position.
class stream_check {
public:
    explicit stream_check(uint64_t start) : position_(start) {}
    void take(const uint8_t *bytes, size_t n) {
        for (size_t i = 0; i < n && first_wrong_ == UINT64_MAX; ++i)
            if (bytes[i] != pattern_byte(position_ + i, seed))
                first_wrong_ = position_ + i;
        position_ += n;
    }
    uint64_t position() const { return position_; }
    uint64_t first_wrong() const { return first_wrong_; }

private:
    uint64_t position_;
    uint64_t first_wrong_ = UINT64_MAX;
};

struct round_result {
    uint64_t written = 0, read = 0, unsent = 0, lost = 0;
};

class DropReplugAccounting : public FifoChannelTest {
protected:
    // One chip's life: plug, open, stream from `start` until the chip is gone, account.
    round_result run_round(int round, uint64_t start, uint64_t limit, std::mt19937 &random) {
        round_result r;
        vchip::device_spec spec = chip_at_port(1);
        spec.address = 2 + round % 120; // a new address each time, as after a real replug
        chip = plug(spec);
        EXPECT_TRUE(eventually([&] {
            ZQ_HANDLE h = nullptr;
            const ZQ_TRANSFER_PARAMS params = fifo_params(buffer_size, buffer_count, 4);
            ZQ_SetTransferParams(&params, 0);
            if (ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h) != ZQ_SUCCESS)
                return false;
            handle = h;
            return true;
        })) << "round "
            << round << ": the chip does not open";
        if (handle == nullptr)
            return r;

        // How this chip ends: dropping off after some bytes, or pulled out after some time.
        const bool drops = random() % 2 == 0;
        const uint64_t budget = std::min<uint64_t>(limit - start, 4ull << 20) + random() % (24ull << 20);
        if (drops)
            chip->drop_after(budget);
        const auto pull_after = std::chrono::milliseconds(50 + random() % 700);

        std::atomic<bool> writer_done{false};
        std::atomic<uint64_t> written{0}, read{0};
        std::thread writer([&, chunk_random = std::mt19937(random())]() mutable {
            uint64_t at = start;
            while (at < limit) {
                const uint32_t n =
                    static_cast<uint32_t>(std::min<uint64_t>(1 + chunk_random() % 200000, limit - at));
                const std::vector<uint8_t> bytes = pattern(n, at, seed);
                uint32_t moved = 0;
                const ZQ_STATUS s = ZQ_WritePipeEx(handle, fifo_channel, bytes.data(), n, &moved, 200);
                at += moved;
                written = at - start;
                if (s != ZQ_SUCCESS && s != ZQ_TIMED_OUT)
                    break;
            }
            writer_done = true;
        });
        stream_check back(start);
        ZQ_STATUS reader_end = ZQ_SUCCESS;
        std::atomic<bool> reader_done{false};
        std::thread reader([&] {
            std::vector<uint8_t> chunk(150000);
            for (;;) {
                uint32_t moved = 0;
                const ZQ_STATUS s = ZQ_ReadPipeEx(handle, fifo_channel, chunk.data(),
                                                  static_cast<uint32_t>(chunk.size()), &moved, 200);
                back.take(chunk.data(), moved);
                read += moved;
                if (s != ZQ_SUCCESS && s != ZQ_TIMED_OUT) {
                    reader_end = s;
                    break;
                }
            }
            reader_done = true;
        });
        // The chip leaves when its budget is spent or its time is up; at the end of the stream,
        // once everything came back, it is pulled out.
        const auto pull_at = std::chrono::steady_clock::now() + pull_after;
        const auto give_up = pull_at + 60s;
        bool pulled = false;
        while (!reader_done) {
            const auto now = std::chrono::steady_clock::now();
            const bool stream_done = writer_done && read == written && start + written == limit;
            if (!pulled && now >= give_up)
                ADD_FAILURE() << "round " << round << ": the stream stands still, the chip still there";
            if (!pulled && ((!drops && now >= pull_at) || stream_done || now >= give_up)) {
                bus->unplug(chip);
                pulled = true;
            }
            std::this_thread::sleep_for(2ms);
        }
        reader.join(); // it ended when the chip was gone and everything before was read
        writer.join();
        EXPECT_EQ(reader_end, ZQ_DEVICE_GONE) << "round " << round;

        uint32_t unsent = 0;
        EXPECT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &unsent), ZQ_SUCCESS);
        std::vector<uint8_t> back_unsent(unsent);
        EXPECT_EQ(ZQ_GetUnsentBuffer(handle, fifo_channel, back_unsent.data(), &unsent), ZQ_SUCCESS);
        EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
        handle = nullptr;
        bus->unplug(chip); // after a drop it may still be on its way out
        EXPECT_TRUE(eventually([] {
            uint32_t n = 99;
            return ZQ_CreateDeviceInfoList(&n) == ZQ_SUCCESS && n == 0;
        }));

        r.written = written;
        r.read = back.position() - start;
        r.unsent = unsent;
        r.lost = chip->lost_in_bytes();
        EXPECT_EQ(back.first_wrong(), UINT64_MAX) << "round " << round << ": a byte read back is wrong";
        // The unsent bytes are the last ones written, in order.
        stream_check tail(start + r.written - std::min<uint64_t>(r.unsent, r.written));
        tail.take(back_unsent.data(), back_unsent.size());
        EXPECT_EQ(tail.first_wrong(), UINT64_MAX)
            << "round " << round << ": unsent bytes are not the last ones written";
        EXPECT_EQ(r.written, r.read + r.unsent + r.lost)
            << "round " << round << (drops ? " (drop)" : " (unplug)") << ": written " << r.written
            << ", read " << r.read << ", unsent " << r.unsent << ", lost in the chip " << r.lost;
        return r;
    }
};

TEST_F(DropReplugAccounting, EveryWrittenByteIsReadUnsentOrReportedLost) {
    std::mt19937 random(seed);
    round_result total;
    uint64_t next = 0;
    int round = 0;
    while (next < stream_bytes && !HasFailure()) {
        const round_result r = run_round(++round, next, stream_bytes, random);
        total.written += r.written;
        total.read += r.read;
        total.unsent += r.unsent;
        total.lost += r.lost;
        next += r.written;
        ASSERT_LT(round, 1000) << "the stream makes no progress";
    }
    EXPECT_GE(total.written, stream_bytes);
    EXPECT_EQ(total.written, total.read + total.unsent + total.lost);
    RecordProperty("rounds", round);
    RecordProperty("read", std::to_string(total.read));
    RecordProperty("unsent", std::to_string(total.unsent));
    RecordProperty("lost", std::to_string(total.lost));
}

} // namespace
} // namespace zqtest
