// SPDX-License-Identifier: MIT
// Opening a chip in FIFO mode against a normal open, and the memory a FIFO-mode handle holds,
// on a virtual chip (run under umockdev-wrapper).  Prints the load before and after, and:
//   - FIFO-mode open CPU time / normal open CPU time, the CPU of the whole process (every
//     thread: the caller's, libusb's event thread, the virtual chip's) while the open runs
//     (medians; the goal is at most 3), and the same for the wall time;
//   - resident memory the open added / pipe buffer memory configured (the pools are reserved,
//     not touched: near 0);
//   - resident memory of the whole process while data streams through both pipes / pipe
//     buffer memory configured (at most 2), and what streaming added over the process before
//     the open.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/library_open_benchmarks.h"
#include "bench/load_report.h"
#include "bench/ratio_reporter.h"
#include "testing/virtual_bus.h"
#include "zq312.h"

namespace {

constexpr uint8_t fifo_channel = 4;
// The defaults a FIFO-mode open applies: 8 URBs, 256 buffers of 32 KiB, for each direction.
constexpr double configured_bytes = 2.0 * 256 * 32768;

vchip::virtual_bus *bus = nullptr;

ZQ_TRANSFER_PARAMS fifo_defaults() {
    ZQ_TRANSFER_PARAMS p{};
    p.wStructSize = sizeof(ZQ_TRANSFER_PARAMS);
    p.fifo_mode = 1;
    return p;
}

ZQ_HANDLE open_first() {
    ZQ_HANDLE h = nullptr;
    return ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h) == ZQ_SUCCESS ? h : nullptr;
}

double resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Opens in FIFO mode, streams `total` bytes out and `total` bytes in at the same time (the chip
// makes up the IN data and drops the OUT data, so it holds none of the stream), and prints the
// resident-memory ratios.
void measure_memory(const std::shared_ptr<vchip::virtual_chip> &chip, uint64_t total) {
    chip->keep_received(0x05, false);
    chip->set_out_sink(0x05, [](const std::vector<uint8_t> &) { return vchip::reply{}; });
    chip->set_in_source(0x85, [](size_t max_length) { return std::vector<uint8_t>(max_length, 0xA5); });
    const double before = resident_bytes();
    const ZQ_TRANSFER_PARAMS params = fifo_defaults();
    ZQ_SetTransferParams(&params, 0);
    ZQ_HANDLE h = open_first();
    if (h == nullptr) {
        std::printf("memory: open failed\n");
        return;
    }
    const double opened = resident_bytes();

    std::atomic<bool> done{false};
    double peak = opened;
    std::thread sampler([&] {
        while (!done.load()) {
            peak = std::max(peak, resident_bytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    uint64_t sent = 0;
    std::thread writer([&] {
        std::vector<uint8_t> chunk(1 << 20, 0x5A);
        while (sent < total) {
            uint32_t moved = 0;
            if (ZQ_WritePipeEx(h, fifo_channel, chunk.data(), static_cast<uint32_t>(chunk.size()), &moved,
                               10000) != ZQ_SUCCESS)
                break;
            sent += moved;
        }
    });
    std::vector<uint8_t> into(1 << 20);
    uint64_t received = 0;
    while (received < total) {
        uint32_t moved = 0;
        if (ZQ_ReadPipeEx(h, fifo_channel, into.data(), static_cast<uint32_t>(into.size()), &moved, 10000) !=
            ZQ_SUCCESS)
            break;
        received += moved;
    }
    writer.join();
    done = true;
    sampler.join();
    ZQ_Close(h);

    const double mib = 1024.0 * 1024.0;
    std::printf("memory: before open %.1f MiB, after open %.1f MiB, peak while streaming %.1f MiB "
                "(%.0f MiB out, %.0f MiB in), pipe buffers configured %.1f MiB\n",
                before / mib, opened / mib, peak / mib, static_cast<double>(sent) / mib,
                static_cast<double>(received) / mib, configured_bytes / mib);
    ratio_reporter::print_line("ratio resident added by the FIFO open / configured",
                               (opened - before) / configured_bytes, 0.1, false);
    ratio_reporter::print_line("ratio resident while streaming / configured", peak / configured_bytes, 2.0,
                               false);
    ratio_reporter::print_line("ratio resident added by streaming / configured",
                               (peak - before) / configured_bytes, 0, false);
}

} // namespace

// The bus outlives the library's session and is never destroyed; its testbed directory is
// removed at exit, after the session (created later, so ended earlier) has let go of it.
std::string testbed_dir;

void remove_testbed_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(testbed_dir, ignored);
}

int main(int argc, char **argv) {
    bus = new vchip::virtual_bus();
    testbed_dir = bus->root_dir();
    std::atexit(&remove_testbed_dir);
    const std::shared_ptr<vchip::virtual_chip> chip = bus->plug(vchip::zq312_spec());

    print_load("fifo_open_bench");
    std::vector<char *> args = bench_arguments(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Items per second of CPU (or of wall time): the ratio of the rates is the ratio of the times.
    const auto print_open_ratio = [&reporter](const char *run_kind, const char *what, double goal) {
        double normal = 0, fifo = 0;
        const std::string suffix = std::string("/") + run_kind;
        const std::string line = std::string("ratio FIFO-mode open ") + what + " / normal open " + what;
        if (reporter.rate("BM_OpenNormal" + suffix, &normal) &&
            reporter.rate("BM_OpenFifo" + suffix, &fifo) && fifo > 0)
            ratio_reporter::print_line(line.c_str(), normal / fifo, goal, false);
        else
            std::printf("%s: not measured\n", line.c_str());
    };
    print_open_ratio("process_time", "CPU time", 3.0);
    print_open_ratio("real_time", "wall time", 0);
    measure_memory(chip, 48ull << 20);
    print_load("fifo_open_bench");
    benchmark::Shutdown();
    return 0;
}
