// SPDX-License-Identifier: MIT
// The CPU a FIFO loopback through the library costs per GiB, against a raw libusb asynchronous
// loop moving the same bytes through the same virtual chip, both in this process, one after the other.
//
// Library side: the loop fifo_c_loop runs (without --verify): the chip opened in FIFO mode with
// pipes of 32 buffers of 1 MiB a direction (8 transfers of 1 MiB in flight each way), one
// thread writing the data in 1 MiB ZQ_WritePipeEx requests while the main thread reads it back
// with 1 MiB ZQ_ReadPipeEx requests into one reused piece.
// Raw side: libusb_submit_transfer with the same 8 transfers of 1 MiB in flight each way: OUT
// transfers sent straight from the data, IN transfers into buffers of their own, each
// resubmitted from its completion, libusb's events handled on the main thread.
//
// Both sides send the same 64 MiB of data, made before any clock, over and over.  Each side
// opens the chip, moves one lap of the library's pool (32 MiB) uncounted, so that every buffer
// either side uses has been touched and the stream runs, and then times a window of --mib MiB
// (at least 4 pool laps) in that steady state: the clock starts when the first byte past the
// lap has come back and stops when the window's last byte has.  CPU is the whole process's
// (CLOCK_PROCESS_CPUTIME_ID: every thread, libusb's event threads included); the virtual chip
// runs in zq312-virtual, another process.  A round runs each side once (which goes first
// alternates); each round's ratio is printed, then the ratio of the medians with its spread,
// and the load before and after.
//
// The library's calls copy every byte twice (the caller's data into a pool buffer, a received
// buffer into the caller's piece) where the raw loop hands libusb the data's own memory; the
// CPU of those two copies per GiB, measured the same way in each round, is printed too, and
// with it the ratio a library that did nothing else would reach.
//
//   build/testing/zq312-virtual --chips 1 -- build/bench/loopback_cpu_bench [--mib 128] [--rounds 5]
//
// Goal: the library's CPU per GiB at most 1.1 × the raw loop's.
#include <libusb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_report.h"
#include "bench/ratio_reporter.h"
#include "zq312.h"

namespace {

constexpr uint8_t fifo_channel = 4;
constexpr uint8_t in_endpoint = 0x85;
constexpr uint8_t out_endpoint = 0x05;
constexpr uint32_t request_size = 1u << 20; // one library call, and one transfer
constexpr uint32_t buffer_count = 32;       // the library's pool a direction
constexpr int in_flight = 8;                // the library's transfers a direction (its default)
constexpr uint64_t pool_lap = uint64_t{buffer_count} * request_size;
constexpr uint64_t source_bytes = uint64_t{64} << 20;
constexpr uint32_t wait_ms = 5000;
constexpr double gib = 1024.0 * 1024.0 * 1024.0;

double clock_seconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One side's timed window: started once the uncounted lap has come back, stopped at the end.
class window {
public:
    void start() {
        cpu_ = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
        wall_ = clock_seconds(CLOCK_MONOTONIC);
    }
    void stop() {
        cpu_ = clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_;
        wall_ = clock_seconds(CLOCK_MONOTONIC) - wall_;
    }
    double cpu_seconds() const { return cpu_; }
    double wall_seconds() const { return wall_; }
    bool ok = false;

private:
    double cpu_ = 0, wall_ = 0;
};

// What both sides send: `warm` bytes uncounted, then `counted` bytes timed, taken from the
// source over and over.
struct stream_plan {
    const std::vector<uint8_t> *source = nullptr;
    uint64_t warm = pool_lap;
    uint64_t counted = 0;

    uint64_t total() const { return warm + counted; }
    const uint8_t *at(uint64_t offset) const { return source->data() + offset % source->size(); }
    // Bytes of one request from `offset` on: not past the end of the stream nor of the source.
    uint32_t request_at(uint64_t offset) const {
        const uint64_t to_source_end = source->size() - offset % source->size();
        return static_cast<uint32_t>(std::min<uint64_t>({request_size, total() - offset, to_source_end}));
    }
};

// --- the library's loop ------------------------------------------------------------------

window library_loop(const stream_plan &plan) {
    window w;
    ZQ_TRANSFER_PARAMS params{};
    params.wStructSize = sizeof params;
    params.fifo_mode = 1;
    params.in_params.buf_size = params.out_params.buf_size = request_size;
    params.in_params.buf_count = params.out_params.buf_count = buffer_count;
    params.in_params.urb_count = params.out_params.urb_count = in_flight;
    ZQ_HANDLE handle = nullptr;
    uint32_t count = 0;
    if (ZQ_CreateDeviceInfoList(&count) != ZQ_SUCCESS || count == 0 ||
        ZQ_SetTransferParams(&params, 0) != ZQ_SUCCESS ||
        ZQ_Create(nullptr, ZQ_MATCH_INDEX, &handle) != ZQ_SUCCESS) {
        std::fprintf(stderr, "loopback_cpu_bench: the library cannot open the first chip in FIFO mode\n");
        return w;
    }
    std::vector<uint8_t> piece(request_size);
    ZQ_STATUS write_status = ZQ_SUCCESS;
    std::thread writer([&] {
        for (uint64_t sent = 0; sent < plan.total();) {
            uint32_t moved = 0;
            write_status =
                ZQ_WritePipeEx(handle, fifo_channel, plan.at(sent), plan.request_at(sent), &moved, wait_ms);
            sent += moved;
            if (write_status != ZQ_SUCCESS)
                break;
        }
    });
    uint64_t received = 0;
    ZQ_STATUS read_status = ZQ_SUCCESS;
    while (received < plan.total()) {
        uint32_t got = 0;
        read_status =
            ZQ_ReadPipeEx(handle, fifo_channel, piece.data(), plan.request_at(received), &got, wait_ms);
        if (received < plan.warm && received + got >= plan.warm)
            w.start();
        received += got;
        if (read_status != ZQ_SUCCESS || got == 0)
            break;
    }
    w.stop();
    if (received < plan.total())
        ZQ_FlushPipe(handle, out_endpoint); // lets a write waiting for room give up
    writer.join();
    ZQ_Close(handle);
    w.ok = received == plan.total() && write_status == ZQ_SUCCESS;
    if (!w.ok)
        std::fprintf(stderr,
                     "loopback_cpu_bench: the library's loop stopped after %llu bytes (read %d, write %d)\n",
                     static_cast<unsigned long long>(received), static_cast<int>(read_status),
                     static_cast<int>(write_status));
    return w;
}

// --- the raw libusb loop -----------------------------------------------------------------

struct raw_loop {
    const stream_plan *plan = nullptr;
    window *clock = nullptr;
    uint64_t next_out = 0; // the first byte no OUT transfer has taken yet
    uint64_t in_asked = 0; // bytes the submitted IN transfers asked for
    uint64_t received = 0; // bytes the IN transfers brought
    int pending = 0;       // transfers libusb holds
    int failure = 0;       // the first transfer's status that was not COMPLETED

    bool done() const { return received >= plan->total() || failure != 0; }

    void submit(libusb_transfer *t) {
        if (libusb_submit_transfer(t) == 0)
            ++pending;
        else if (failure == 0)
            failure = LIBUSB_TRANSFER_ERROR;
    }
    bool next_out_transfer(libusb_transfer *t) {
        if (next_out >= plan->total())
            return false;
        // libusb does not write to an OUT transfer's buffer.
        t->buffer = const_cast<uint8_t *>(plan->at(next_out));
        t->length = static_cast<int>(plan->request_at(next_out));
        next_out += static_cast<uint64_t>(t->length);
        return true;
    }
    bool next_in_transfer() {
        if (in_asked >= plan->total())
            return false;
        in_asked += request_size;
        return true;
    }

    static void LIBUSB_CALL out_done(libusb_transfer *t) {
        auto *loop = static_cast<raw_loop *>(t->user_data);
        --loop->pending;
        if (t->status != LIBUSB_TRANSFER_COMPLETED || t->actual_length != t->length) {
            if (loop->failure == 0)
                loop->failure = t->status != LIBUSB_TRANSFER_COMPLETED ? t->status : LIBUSB_TRANSFER_ERROR;
            return;
        }
        if (loop->failure == 0 && loop->next_out_transfer(t))
            loop->submit(t);
    }
    static void LIBUSB_CALL in_done(libusb_transfer *t) {
        auto *loop = static_cast<raw_loop *>(t->user_data);
        --loop->pending;
        if (t->status == LIBUSB_TRANSFER_CANCELLED)
            return;
        if (t->status != LIBUSB_TRANSFER_COMPLETED) {
            if (loop->failure == 0)
                loop->failure = t->status;
            return;
        }
        const uint64_t got = static_cast<uint64_t>(t->actual_length);
        if (loop->received < loop->plan->warm && loop->received + got >= loop->plan->warm)
            loop->clock->start();
        loop->received += got;
        if (loop->received >= loop->plan->total()) {
            loop->clock->stop();
            return;
        }
        // A short transfer asked for more than it brought: the rest is asked for again.
        loop->in_asked -= request_size - got;
        if (loop->failure == 0 && loop->next_in_transfer())
            loop->submit(t);
    }
};

int endpoint_interface(libusb_device *device) {
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0)
        return -1;
    int found = -1;
    for (int i = 0; i < config->bNumInterfaces && found < 0; ++i)
        for (int a = 0; a < config->interface[i].num_altsetting; ++a) {
            const libusb_interface_descriptor &alt = config->interface[i].altsetting[a];
            for (int e = 0; e < alt.bNumEndpoints; ++e)
                if (alt.endpoint[e].bEndpointAddress == in_endpoint)
                    found = alt.bInterfaceNumber;
        }
    libusb_free_config_descriptor(config);
    return found;
}

// The first device whose interface holds the FIFO's IN endpoint: the virtual chip.
libusb_device_handle *open_raw(libusb_context *context, int *interface_number) {
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    libusb_device_handle *handle = nullptr;
    for (ssize_t i = 0; i < n && handle == nullptr; ++i) {
        const int number = endpoint_interface(list[i]);
        if (number < 0 || libusb_open(list[i], &handle) != 0)
            continue;
        if (libusb_claim_interface(handle, number) != 0) {
            libusb_close(handle);
            handle = nullptr;
            continue;
        }
        *interface_number = number;
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    return handle;
}

window libusb_loop(libusb_context *context, const stream_plan &plan) {
    window w;
    int interface_number = -1;
    libusb_device_handle *handle = open_raw(context, &interface_number);
    if (handle == nullptr) {
        std::fprintf(stderr, "loopback_cpu_bench: libusb cannot open and claim the chip's FIFO interface\n");
        return w;
    }
    raw_loop loop;
    loop.plan = &plan;
    loop.clock = &w;
    std::vector<std::vector<uint8_t>> in_buffers(in_flight, std::vector<uint8_t>(request_size));
    std::vector<libusb_transfer *> ins, outs;
    for (int i = 0; i < in_flight; ++i) {
        ins.push_back(libusb_alloc_transfer(0));
        outs.push_back(libusb_alloc_transfer(0));
        // No time-outs, as the library's transfers have none: a stall shows as no progress.
        libusb_fill_bulk_transfer(ins.back(), handle, in_endpoint, in_buffers[i].data(),
                                  static_cast<int>(request_size), &raw_loop::in_done, &loop, 0);
        libusb_fill_bulk_transfer(outs.back(), handle, out_endpoint, nullptr, 0, &raw_loop::out_done, &loop,
                                  0);
    }
    for (libusb_transfer *t : ins)
        if (loop.next_in_transfer())
            loop.submit(t);
    for (libusb_transfer *t : outs)
        if (loop.next_out_transfer(t))
            loop.submit(t);
    timeval slice{0, 200 * 1000};
    double idle_since = clock_seconds(CLOCK_MONOTONIC);
    uint64_t seen = 0;
    while (!loop.done()) {
        libusb_handle_events_timeout_completed(context, &slice, nullptr);
        const double now = clock_seconds(CLOCK_MONOTONIC);
        if (loop.received != seen) {
            seen = loop.received;
            idle_since = now;
        } else if (now - idle_since > wait_ms / 1000.0 && loop.failure == 0) {
            loop.failure = LIBUSB_TRANSFER_TIMED_OUT;
        }
    }
    // The IN transfers still asking for more: cancelled and collected.
    for (libusb_transfer *t : ins)
        libusb_cancel_transfer(t);
    for (libusb_transfer *t : outs)
        libusb_cancel_transfer(t);
    while (loop.pending > 0)
        libusb_handle_events_timeout_completed(context, &slice, nullptr);
    for (int i = 0; i < in_flight; ++i) {
        libusb_free_transfer(ins[i]);
        libusb_free_transfer(outs[i]);
    }
    libusb_release_interface(handle, interface_number);
    libusb_close(handle);
    w.ok = loop.failure == 0 && loop.received == plan.total();
    if (!w.ok)
        std::fprintf(stderr,
                     "loopback_cpu_bench: the libusb loop stopped after %llu bytes (transfer status %d)\n",
                     static_cast<unsigned long long>(loop.received), loop.failure);
    return w;
}

// --- the copies the library's calls make ---------------------------------------------------

// The two copies a byte makes through ZQ_WritePipeEx and ZQ_ReadPipeEx, of the same bytes and
// through a pool as large as the library's, its first lap uncounted: the source into a pool
// buffer, the pool buffer into the caller's piece.
window copies_alone(const stream_plan &plan) {
    window w;
    std::vector<uint8_t> pool(pool_lap), piece(request_size);
    for (uint64_t offset = 0; offset < plan.total(); offset += request_size) {
        if (offset == plan.warm)
            w.start();
        const uint32_t n = plan.request_at(offset);
        uint8_t *slot = pool.data() + offset % pool_lap;
        std::memcpy(slot, plan.at(offset), n);
        std::memcpy(piece.data(), slot, n);
        asm volatile("" : : "r"(piece.data()) : "memory"); // the copies are kept
    }
    w.stop();
    w.ok = true;
    return w;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void print_spread(const char *what, const std::vector<double> &v, const char *unit) {
    std::printf("%s: median %.3f %s (%.3f to %.3f)\n", what, median(v), unit,
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

bool parse_count(const char *text, unsigned long low, unsigned long high, unsigned long *out) {
    char *end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    constexpr unsigned long lap_mib = pool_lap >> 20;
    unsigned long mib = 4 * lap_mib, rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--mib" && has_value && parse_count(argv[i + 1], 4 * lap_mib, 65536, &mib)) {
            ++i;
        } else if (arg == "--rounds" && has_value && parse_count(argv[i + 1], 3, 100, &rounds)) {
            ++i;
        } else {
            std::fprintf(stderr, "usage: loopback_cpu_bench [--mib %lu..65536] [--rounds 3..100]\n",
                         4 * lap_mib);
            return 2;
        }
    }
    // The data, made once before any clock (xorshift64, as fifo_c_loop makes it).
    std::vector<uint8_t> source(source_bytes);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < source.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(source.data() + i, &x, 8);
    }
    stream_plan plan;
    plan.source = &source;
    plan.counted = static_cast<uint64_t>(mib) << 20;
    libusb_context *context = nullptr;
    if (libusb_init(&context) != 0) {
        std::fprintf(stderr, "loopback_cpu_bench: libusb does not start\n");
        return 1;
    }

    print_load("loopback_cpu_bench");
    const double gibs = static_cast<double>(plan.counted) / gib;
    const double mb = static_cast<double>(plan.counted) / 1e6;
    std::vector<double> library_cpu, raw_cpu, copy_cpu, ratios;
    int result = 0;
    for (unsigned long round = 0; round < rounds; ++round) {
        window lib, raw;
        if (round % 2 == 0) {
            lib = library_loop(plan);
            raw = libusb_loop(context, plan);
        } else {
            raw = libusb_loop(context, plan);
            lib = library_loop(plan);
        }
        if (!lib.ok || !raw.ok) {
            result = 1;
            break;
        }
        const window copies = copies_alone(plan);
        library_cpu.push_back(lib.cpu_seconds() / gibs);
        raw_cpu.push_back(raw.cpu_seconds() / gibs);
        copy_cpu.push_back(copies.cpu_seconds() / gibs);
        ratios.push_back(library_cpu.back() / raw_cpu.back());
        std::printf("round %lu: library %.3f s CPU/GiB (%.1f MB/s), raw libusb %.3f s CPU/GiB (%.1f MB/s), "
                    "ratio %.3f; the library's two copies alone %.3f s CPU/GiB\n",
                    round + 1, library_cpu.back(), mb / lib.wall_seconds(), raw_cpu.back(),
                    mb / raw.wall_seconds(), ratios.back(), copy_cpu.back());
        std::fflush(stdout);
    }
    libusb_exit(context);
    if (result != 0)
        return result;
    std::printf("%lu MiB a window after a %lu MiB lap, %zu rounds\n", mib, lap_mib, ratios.size());
    print_spread("library loopback", library_cpu, "s CPU/GiB");
    print_spread("raw libusb loop", raw_cpu, "s CPU/GiB");
    print_spread("the library's two copies alone", copy_cpu, "s CPU/GiB");
    const double ratio = median(library_cpu) / median(raw_cpu);
    const std::string line =
        "ratio library CPU/GiB / raw libusb CPU/GiB (rounds " +
        std::to_string(*std::min_element(ratios.begin(), ratios.end())).substr(0, 5) + " to " +
        std::to_string(*std::max_element(ratios.begin(), ratios.end())).substr(0, 5) + ")";
    ratio_reporter::print_line(line.c_str(), ratio, 1.1, false);
    ratio_reporter::print_line("ratio (raw libusb + the two copies) / raw libusb, what the copies alone cost",
                               (median(raw_cpu) + median(copy_cpu)) / median(raw_cpu), 0, false);
    print_load("loopback_cpu_bench");
    return 0;
}
