#include "tools/fifo_commands.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace zqtools {
namespace {

constexpr uint8_t fifo_in = 0x85;
constexpr uint8_t fifo_out = 0x05;
constexpr uint8_t fifo_channel = 4;
constexpr uint32_t chunk_size = 1u << 20;

using clock_type = std::chrono::steady_clock;

// Prints a progress line about once a second on long runs.
class progress {
public:
    explicit progress(const char *what, uint64_t total) : what_(what), total_(total) {}
    void update(uint64_t done) {
        const auto now = clock_type::now();
        if (now - last_ < std::chrono::seconds(1))
            return;
        last_ = now;
        std::fprintf(stderr, "\r%s: %llu of %llu MiB", what_, static_cast<unsigned long long>(done >> 20),
                     static_cast<unsigned long long>(total_ >> 20));
        shown_ = true;
    }
    ~progress() {
        if (shown_)
            std::fprintf(stderr, "\n");
    }

private:
    const char *what_;
    uint64_t total_;
    clock_type::time_point last_ = clock_type::now();
    bool shown_ = false;
};

double rate_mb_s(uint64_t bytes, clock_type::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0;
}

} // namespace

ZQ_HANDLE open_fifo_device(bool by_serial, uint32_t index, const std::string &serial, uint32_t buffer_size) {
    ZQ_TRANSFER_PARAMS params{};
    params.wStructSize = sizeof params;
    params.fifo_mode = 1;
    params.in_params.buf_size = buffer_size;
    params.out_params.buf_size = buffer_size;
    if (ZQ_SetTransferParams(&params, 0) != ZQ_SUCCESS)
        return nullptr;
    ZQ_HANDLE handle = nullptr;
    const ZQ_STATUS status =
        by_serial ? ZQ_Create(const_cast<char *>(serial.c_str()), ZQ_MATCH_SERIAL, &handle)
                  : ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(index)), ZQ_MATCH_INDEX, &handle);
    if (status != ZQ_SUCCESS) {
        std::fprintf(stderr, "zq312ctl: cannot open the device in FIFO mode (status %u)\n", status);
        return nullptr;
    }
    return handle;
}

int run_loopback(ZQ_HANDLE handle, uint64_t mebibytes, uint32_t seed) {
    const uint64_t total = mebibytes << 20;
    std::atomic<bool> write_failed{false};
    const auto start = clock_type::now();
    std::thread writer([&] {
        std::mt19937 gen(seed);
        std::vector<uint8_t> chunk(chunk_size);
        for (uint64_t sent = 0; sent < total;) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunk_size, total - sent));
            for (uint32_t i = 0; i < n; ++i)
                chunk[i] = static_cast<uint8_t>(gen());
            uint32_t done = 0;
            while (done < n) {
                uint32_t moved = 0;
                const ZQ_STATUS st = ZQ_WritePipeEx(handle, fifo_channel, chunk.data() + done, n - done, &moved, 5000);
                done += moved;
                if (st != ZQ_SUCCESS && st != ZQ_TIMED_OUT) {
                    std::fprintf(stderr, "zq312ctl: write failed (status %u)\n", st);
                    write_failed = true;
                    return;
                }
            }
            sent += n;
        }
    });
    std::mt19937 expected_gen(seed);
    std::vector<uint8_t> chunk(chunk_size);
    progress shown("loopback", total);
    uint64_t received = 0;
    int result = 0;
    while (received < total && !write_failed) {
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(chunk_size, total - received));
        uint32_t got = 0;
        const ZQ_STATUS st = ZQ_ReadPipe(handle, fifo_in, chunk.data(), want, &got, nullptr);
        if (st != ZQ_SUCCESS && st != ZQ_TIMED_OUT) {
            std::fprintf(stderr, "zq312ctl: read failed after %llu bytes (status %u)\n",
                         static_cast<unsigned long long>(received), st);
            result = 1;
            break;
        }
        if (st == ZQ_TIMED_OUT && got == 0) {
            std::fprintf(stderr, "zq312ctl: nothing came back after %llu bytes\n",
                         static_cast<unsigned long long>(received));
            result = 1;
            break;
        }
        for (uint32_t i = 0; i < got; ++i) {
            if (chunk[i] != static_cast<uint8_t>(expected_gen())) {
                std::fprintf(stderr, "zq312ctl: data differs at byte %llu\n",
                             static_cast<unsigned long long>(received + i));
                result = 1;
                break;
            }
        }
        if (result != 0)
            break;
        received += got;
        shown.update(received);
    }
    if (result != 0 || write_failed)
        ZQ_FlushPipe(handle, fifo_out); // lets a writer blocked on a full queue give up
    writer.join();
    if (write_failed)
        result = 1;
    if (result == 0)
        std::printf("loopback: %llu MiB verified, %.1f MB/s\n", static_cast<unsigned long long>(mebibytes),
                    rate_mb_s(total, clock_type::now() - start));
    return result;
}

int run_stream(ZQ_HANDLE handle, uint64_t bytes, const std::string &path) {
    FILE *out = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "zq312ctl: cannot write %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> chunk(chunk_size);
    progress shown("stream", bytes);
    uint64_t received = 0;
    int result = 0;
    const auto start = clock_type::now();
    while (bytes == 0 || received < bytes) {
        const uint32_t want = static_cast<uint32_t>(bytes == 0 ? chunk_size : std::min<uint64_t>(chunk_size, bytes - received));
        uint32_t got = 0;
        const ZQ_STATUS st = ZQ_ReadPipe(handle, fifo_in, chunk.data(), want, &got, nullptr);
        if (got > 0 && std::fwrite(chunk.data(), 1, got, out) != got) {
            std::fprintf(stderr, "zq312ctl: cannot write %s\n", path.c_str());
            result = 1;
            break;
        }
        received += got;
        shown.update(received);
        if (st == ZQ_TIMED_OUT && bytes == 0)
            break; // the stream ran dry
        if (st != ZQ_SUCCESS && st != ZQ_TIMED_OUT) {
            std::fprintf(stderr, "zq312ctl: read failed after %llu bytes (status %u)\n",
                         static_cast<unsigned long long>(received), st);
            result = 1;
            break;
        }
    }
    if (out != stdout)
        std::fclose(out);
    else
        std::fflush(stdout);
    std::fprintf(stderr, "stream: %llu bytes, %.1f MB/s\n", static_cast<unsigned long long>(received),
                 rate_mb_s(received, clock_type::now() - start));
    return result;
}

} // namespace zqtools
