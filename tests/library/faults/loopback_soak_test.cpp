// SPDX-License-Identifier: MIT
// A long loopback stream on one chip while the rest of the application does everything at
// once: signals reach every thread (handlers without SA_RESTART), another thread flushes the
// OUT pipe over and over, the writer takes its unsent data back now and then and sends it
// again, another thread re-reads the device list, and a second chip comes and goes.  Every
// byte must arrive once, in order, at the chip and back at the host, and every byte a write
// reported as written either reached the chip or was handed back as unsent.
//
// A flush of the IN pipe drops what was received, so it happens at known points only: the
// stream pauses with everything read, the chip sends bytes that are not part of the stream,
// and the flush must drop exactly those.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/library/faults/signal_storm.h"
#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t stream_bytes = 32ull << 20;
#else
constexpr uint64_t stream_bytes = 256ull << 20;
#endif
constexpr int checkpoints = 16;
constexpr uint64_t segment = stream_bytes / checkpoints;
constexpr uint32_t buffer_size = 16384;
constexpr uint16_t buffer_count = 32;
constexpr uint32_t io_timeout_ms = 60000;
constexpr auto stage_limit = 300000ms;
// Write sizes in turn: odd sizes, a single byte, sizes around and above a pipe buffer.
constexpr uint32_t write_sizes[] = {24000, 1, 65539, 512, 4095, 131072, 16384, 777};
constexpr int hand_back_every = 29; // writes

// Follows a stream of pattern bytes and remembers where it first went wrong.
class stream_follower {
public:
    void take(const uint8_t *bytes, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (first_wrong_ == UINT64_MAX && bytes[i] != pattern_byte(position_ + i))
                first_wrong_ = position_ + i;
        position_ += n;
    }
    uint64_t position() const { return position_; }
    uint64_t first_wrong() const { return first_wrong_; }

private:
    uint64_t position_ = 0;
    uint64_t first_wrong_ = UINT64_MAX;
};

// Waits for `done`, giving up early once `failed` is set or a stop is requested.
bool wait_for(const std::function<bool()> &done, const std::atomic<bool> &failed, std::stop_token stop = {}) {
    return eventually([&] { return done() || failed.load() || stop.stop_requested(); }, stage_limit) &&
           done();
}

class LoopbackSoak : public FifoChannelTest {
protected:
    std::atomic<bool> failed{false};
    std::atomic<int> writer_at{0}, reader_at{0}, released{0}; // checkpoints reached / passed
    std::atomic<uint64_t> written{0};                         // bytes writes reported as written
    std::atomic<uint64_t> handed_back{0};                     // bytes returned as unsent
    std::atomic<int> flushes{0}, listings{0}, replugs{0};
    stream_follower at_chip; // under the chip's lock
    stream_follower at_host; // the reader's, read after it is joined

    void fail(const std::string &what) {
        ADD_FAILURE() << what;
        failed = true;
    }

    // Writes every byte, carrying on after a flush ended a write part way.
    bool write_all(const uint8_t *bytes, size_t size) {
        for (size_t done = 0, idle = 0; done < size;) {
            uint32_t moved = 0;
            const auto want = static_cast<uint32_t>(size - done);
            const ZQ_STATUS s =
                ZQ_WritePipeEx(handle, fifo_channel, bytes + done, want, &moved, io_timeout_ms);
            written += moved;
            done += moved;
            idle = moved == 0 ? idle + 1 : 0;
            if (s == ZQ_SUCCESS && moved == want)
                continue;
            if (s != ZQ_ABORTED || idle > 100000) {
                fail("write: status " + std::to_string(s) + ", " + std::to_string(moved) + " of " +
                     std::to_string(want));
                return false;
            }
        }
        return true;
    }

    // Takes back what the OUT pipe has not sent (the latest bytes written), restarts the pipe
    // and sends them again.
    bool hand_back_and_resend(uint64_t next) {
        uint32_t length = 0;
        if (ZQ_GetUnsentBuffer(handle, fifo_channel, nullptr, &length) != ZQ_SUCCESS)
            return fail("unsent size query failed"), false;
        std::vector<uint8_t> back(static_cast<size_t>(buffer_size) * buffer_count);
        length = static_cast<uint32_t>(back.size());
        const ZQ_STATUS s = ZQ_GetUnsentBuffer(handle, fifo_channel, back.data(), &length);
        if (s != ZQ_SUCCESS)
            return fail("unsent data: status " + std::to_string(s)), false;
        back.resize(length);
        handed_back += length;
        if (length > next || back != pattern(length, next - length))
            return fail("unsent data is not the last " + std::to_string(length) + " bytes written"), false;
        if (ZQ_FlushPipe(handle, fifo_out) != ZQ_SUCCESS)
            return fail("restarting the OUT pipe failed"), false;
        return write_all(back.data(), back.size());
    }

    void write_stream(std::stop_token stop) {
        uint64_t next = 0;
        int writes = 0;
        for (int k = 1; k <= checkpoints; ++k) {
            while (next < segment * k) {
                if (stop.stop_requested() || failed)
                    return;
                const uint32_t size = static_cast<uint32_t>(
                    std::min<uint64_t>(write_sizes[writes % std::size(write_sizes)], segment * k - next));
                const std::vector<uint8_t> bytes = pattern(size, next);
                if (!write_all(bytes.data(), size))
                    return;
                next += size;
                if (++writes % hand_back_every == 0 && !hand_back_and_resend(next))
                    return;
            }
            writer_at = k;
            if (!wait_for([&] { return released.load() >= k; }, failed, stop))
                return;
        }
    }

    void read_stream(std::stop_token stop) {
        std::vector<uint8_t> buffer(40000);
        for (int k = 1; k <= checkpoints; ++k) {
            while (at_host.position() < segment * k) {
                if (stop.stop_requested() || failed)
                    return;
                const auto want = static_cast<uint32_t>(
                    std::min<uint64_t>(buffer.size(), segment * k - at_host.position()));
                uint32_t n = 0;
                const ZQ_STATUS s =
                    ZQ_ReadPipeEx(handle, fifo_channel, buffer.data(), want, &n, io_timeout_ms);
                at_host.take(buffer.data(), n);
                if (s != ZQ_SUCCESS)
                    return fail("read after " + std::to_string(at_host.position()) + " bytes: status " +
                                std::to_string(s));
            }
            reader_at = k;
            if (!wait_for([&] { return released.load() >= k; }, failed, stop))
                return;
        }
    }

    void flush_out_pipe(std::stop_token stop) {
        while (!stop.stop_requested() && !failed) {
            const ZQ_STATUS s = ZQ_FlushPipe(handle, fifo_out);
            if (s != ZQ_SUCCESS)
                return fail("flushing the OUT pipe: status " + std::to_string(s));
            ++flushes;
            std::this_thread::sleep_for(2ms);
        }
    }

    // The streaming chip is listed once, as open by our handle, whatever the second chip does.
    // Listing opens each newly seen chip.  umockdev's preload connects a socket for every
    // device node opened and ends the process when that connect fails, as it does when a
    // signal interrupts it; so this one thread keeps the signals blocked (every other thread,
    // the library's included, still gets them).
    void list_devices(std::stop_token stop) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGUSR1);
        sigaddset(&signals, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        while (!stop.stop_requested() && !failed) {
            uint32_t count = 0;
            if (ZQ_CreateDeviceInfoList(&count) != ZQ_SUCCESS || count < 1 || count > 2)
                return fail("device list of " + std::to_string(count));
            std::vector<ZQ_DEVICE_INFO> list(count);
            uint32_t copied = count;
            if (ZQ_GetDeviceInfoList(list.data(), &copied) != ZQ_SUCCESS || copied > count)
                return fail("copying the device list");
            const auto streaming =
                std::count_if(list.begin(), list.begin() + copied, [&](const ZQ_DEVICE_INFO &d) {
                    return std::strcmp(d.serial_text, "ZQ0001") == 0 && d.open_handle == handle &&
                           (d.status_bits & ZQ_DEVICE_IN_USE) != 0;
                });
            if (streaming != 1)
                return fail("the streaming chip is listed " + std::to_string(streaming) + " times as open");
            ++listings;
            std::this_thread::sleep_for(5ms);
        }
    }

    void replug_second_chip(std::stop_token stop) {
        while (!stop.stop_requested() && !failed) {
            auto second = bus->plug(chip_at_port(2));
            std::this_thread::sleep_for(20ms);
            bus->unplug(second);
            ++replugs;
            std::this_thread::sleep_for(10ms);
        }
    }

    // With the stream paused and every byte read, the chip sends bytes outside the stream;
    // once they are on the host, an IN flush must drop exactly them.
    void flush_in_pipe_between_segments() {
        uint32_t extra = 0;
        for (uint32_t size : {5000u, 1u, 9000u}) {
            chip->queue_in(fifo_in, pattern(size, extra, 0x5A5A));
            extra += size;
        }
        ASSERT_TRUE(wait_for([&] { return read_queue() == extra; }, failed)) << "queued " << read_queue();
        ASSERT_EQ(ZQ_FlushPipe(handle, fifo_in), ZQ_SUCCESS);
        EXPECT_EQ(read_queue(), 0u);
    }
};

TEST_F(LoopbackSoak, EveryByteArrivesOnceInOrderWhileSignalsFlushesListingsAndReplugsGoOn) {
    install_without_restart(SIGUSR1);
    install_without_restart(SIGALRM);
    chip = plug_chip(1);
    uint32_t count = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&count), ZQ_SUCCESS);
    ASSERT_EQ(count, 1u);
    // The chip follows what it receives instead of keeping it, and loops it back.
    chip->keep_received(fifo_out, false);
    vchip::virtual_chip *looping = chip.get();
    chip->set_out_sink(fifo_out, [this, looping](const std::vector<uint8_t> &data) {
        at_chip.take(data.data(), data.size());
        looping->queue_in(fifo_in, data);
        return vchip::reply{};
    });
    const ZQ_TRANSFER_PARAMS params = fifo_params(buffer_size, buffer_count, 4);
    ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    handle = open_index(0);
    ASSERT_NE(handle, nullptr);

    signal_storm storm;
    {
        // Declared last, joined first: every thread ends on every path out of this block.
        std::jthread writer([this](std::stop_token s) { write_stream(s); });
        std::jthread reader([this](std::stop_token s) { read_stream(s); });
        std::jthread flusher([this](std::stop_token s) { flush_out_pipe(s); });
        std::jthread lister([this](std::stop_token s) { list_devices(s); });
        std::jthread plugger([this](std::stop_token s) { replug_second_chip(s); });

        for (int k = 1; k <= checkpoints; ++k) {
            const int flushes_before = flushes, listings_before = listings, replugs_before = replugs;
            ASSERT_TRUE(wait_for([&] { return writer_at.load() >= k && reader_at.load() >= k; }, failed))
                << "segment " << k;
            // Each disruption happened during every segment.
            ASSERT_TRUE(wait_for(
                [&] {
                    return flushes > flushes_before && listings > listings_before && replugs > replugs_before;
                },
                failed));
            flush_in_pipe_between_segments();
            ASSERT_FALSE(HasFatalFailure());
            released = k;
        }
        writer.join();
        reader.join();
    }
    ASSERT_FALSE(failed.load());

    EXPECT_EQ(at_host.position(), stream_bytes);
    EXPECT_EQ(at_host.first_wrong(), UINT64_MAX) << "host: first wrong byte at " << at_host.first_wrong();
    uint64_t chip_received = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(chip->lock());
        chip_received = at_chip.position();
        EXPECT_EQ(at_chip.first_wrong(), UINT64_MAX) << "chip: first wrong byte at " << at_chip.first_wrong();
    }
    EXPECT_EQ(chip_received, stream_bytes);
    EXPECT_EQ(written.load(), chip_received + handed_back.load())
        << "written " << written.load() << ", received " << chip_received << ", handed back "
        << handed_back.load();
    RecordProperty("handed_back_bytes", std::to_string(handed_back.load()));
    RecordProperty("out_flushes", flushes.load());
    RecordProperty("replugs", replugs.load());

    // Closing returns while the signals still arrive.
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
    storm.stop();
    EXPECT_GT(signals_delivered.load(), checkpoints);
}

} // namespace
} // namespace zqtest
