// SPDX-License-Identifier: MIT
// The real read and write paths of a pipe - gate, transfer lock, queues, completion,
// resubmission and wake-ups - with an instant completer standing in for libusb and the bus
// (its callbacks run on a thread of their own, as on libusb's event thread).  Each is compared
// with a plain memcpy of the same bytes through a pool of the same size, for 32 KiB and 1 MiB
// requests.  Paced runs at 400 MB/s print the CPU time the library spends per 32 KiB
// transfer: the reading or writing thread's time plus the time inside the completions.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/instant_completer.h"
#include "bench/ratio_reporter.h"
#include "library/pipes/pipe.h"

namespace {

constexpr uint32_t buf_size = 32768;
constexpr uint16_t buf_count = 256;
constexpr uint8_t urb_count = 8;
constexpr double paced_rate = 400e6; // bytes per second

ZQ_PIPE_PARAMS block() {
    ZQ_PIPE_PARAMS b{};
    b.urb_count = urb_count;
    b.buf_count = buf_count;
    b.buf_size = buf_size;
    return b;
}

int64_t thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A pipe on `endpoint` fed by its own completer; the completer outlives the pipe.
struct bench_pipe {
    explicit bench_pipe(uint8_t endpoint, double rate = 0) : completer(rate) {
        ok = p->init(nullptr, endpoint, block(), completer);
    }
    instant_completer completer;
    std::unique_ptr<zq::pipe> p = std::make_unique<zq::pipe>();
    bool ok = false;
    ~bench_pipe() { p.reset(); }
};

ZQ_STATUS read_call(zq::pipe &p, uint8_t *into, uint32_t length, uint32_t *moved) {
    const zq::pipe::application_call call(p);
    return p.read(into, length, moved, 10000, 0);
}

ZQ_STATUS write_call(zq::pipe &p, const uint8_t *from, uint32_t length, uint32_t *moved) {
    const zq::pipe::application_call call(p);
    return p.write(from, length, moved, 10000);
}

void BM_PipeRead(benchmark::State &state) {
    const auto request = static_cast<uint32_t>(state.range(0));
    bench_pipe bp(0x85);
    std::vector<uint8_t> out(request);
    int64_t bytes = 0;
    for (auto _ : state) {
        uint32_t moved = 0;
        if (read_call(*bp.p, out.data(), request, &moved) != ZQ_SUCCESS || moved != request) {
            state.SkipWithError("read failed");
            break;
        }
        bytes += moved;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(bytes);
}

void BM_PipeWrite(benchmark::State &state) {
    const auto request = static_cast<uint32_t>(state.range(0));
    bench_pipe bp(0x05);
    std::vector<uint8_t> in(request, 0x5A);
    int64_t bytes = 0;
    for (auto _ : state) {
        uint32_t moved = 0;
        if (write_call(*bp.p, in.data(), request, &moved) != ZQ_SUCCESS || moved != request) {
            state.SkipWithError("write failed");
            break;
        }
        bytes += moved;
    }
    state.SetBytesProcessed(bytes);
}

// The same bytes moved by memcpy alone: out of (IN) or into (OUT) a ring of buf_count buffers
// of buf_size bytes, in buffer-sized pieces, from or to the caller's request.
template <bool into_pool>
void BM_Memcpy(benchmark::State &state) {
    const auto request = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> pool(static_cast<size_t>(buf_count) * buf_size, 0x33);
    std::vector<uint8_t> caller(request, 0x5A);
    size_t next = 0;
    for (auto _ : state) {
        for (uint32_t done = 0; done < request; done += buf_size) {
            uint8_t *buffer = pool.data() + next * buf_size;
            next = (next + 1) % buf_count;
            if (into_pool)
                std::memcpy(buffer, caller.data() + done, buf_size);
            else
                std::memcpy(caller.data() + done, buffer, buf_size);
        }
        benchmark::DoNotOptimize(caller.data());
        benchmark::DoNotOptimize(pool.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * request);
}

// The completer delivers (IN) or takes (OUT) a 32 KiB transfer every 82 us; the application
// reads or writes requests of the given size and waits in between.  With 32 KiB requests it
// sleeps and is woken once per transfer; with 1 MiB requests once per 32 transfers.  Counted:
// the application thread's CPU time and the completer thread's, per transfer.
template <bool in>
void BM_Paced(benchmark::State &state) {
    const auto request = static_cast<uint32_t>(state.range(0));
    bench_pipe bp(in ? 0x85 : 0x05, paced_rate);
    std::vector<uint8_t> caller(request, 0x5A);
    const uint64_t completed_before = bp.completer.completed();
    const auto completer_before = bp.completer.thread_cpu();
    const int64_t application_before = thread_cpu_ns();
    int64_t bytes = 0;
    for (auto _ : state) {
        uint32_t moved = 0;
        const ZQ_STATUS s = in ? read_call(*bp.p, caller.data(), request, &moved)
                               : write_call(*bp.p, caller.data(), request, &moved);
        if (s != ZQ_SUCCESS) {
            state.SkipWithError("transfer failed");
            break;
        }
        bytes += moved;
    }
    const double application_ns = static_cast<double>(thread_cpu_ns() - application_before);
    const double completer_ns = static_cast<double>((bp.completer.thread_cpu() - completer_before).count());
    const double transfers = static_cast<double>(bp.completer.completed() - completed_before);
    state.SetBytesProcessed(bytes);
    state.counters["application_us_per_transfer"] = application_ns / 1000.0 / transfers;
    state.counters["completer_us_per_transfer"] = completer_ns / 1000.0 / transfers;
}

// The completer alone at the same pace, its transfers going straight back to it: the part of
// the completer thread's time that is the stand-in's own (pacing, the IN data it writes).
template <bool in>
void BM_PacedStandIn(benchmark::State &state) {
    instant_completer completer(paced_rate);
    const uint64_t completed_before = completer.completed();
    const auto completer_before = completer.thread_cpu();
    {
        null_consumer consumer(completer, in ? 0x85 : 0x05, urb_count, static_cast<int>(buf_size));
        uint64_t target = completed_before;
        for (auto _ : state) {
            ++target;
            while (completer.completed() < target)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    const double completer_ns = static_cast<double>((completer.thread_cpu() - completer_before).count());
    const double transfers = static_cast<double>(completer.completed() - completed_before);
    state.counters["completer_us_per_transfer"] = completer_ns / 1000.0 / transfers;
}

// One cache line there and back between the application's CPU and the completer's: the floor
// under every hand-over between the two threads (a buffer, an index, a wake-up), and on a
// virtual machine it can cost far more than a copy of a few KiB.
void BM_CacheLineRoundTrip(benchmark::State &state) {
    alignas(64) std::atomic<uint64_t> line{0};
    alignas(64) std::atomic<bool> stop{false};
    std::thread other = instant_completer::beside_application([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const uint64_t v = line.load(std::memory_order_acquire);
            if ((v & 1) == 1)
                line.store(v + 1, std::memory_order_release);
        }
    });
    uint64_t value = 0;
    for (auto _ : state) {
        line.store(++value, std::memory_order_release); // odd: the other side answers
        ++value;
        while (line.load(std::memory_order_acquire) != value)
            __builtin_ia32_pause();
    }
    stop.store(true);
    other.join();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

constexpr int64_t small_request = 32 * 1024;
constexpr int64_t large_request = 1024 * 1024;

BENCHMARK(BM_CacheLineRoundTrip)->UseRealTime();
BENCHMARK(BM_PipeRead)->Arg(small_request)->Arg(large_request)->UseRealTime();
BENCHMARK(BM_PipeWrite)->Arg(small_request)->Arg(large_request)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Memcpy, false)
    ->Name("BM_MemcpyOutOfPool")
    ->Arg(small_request)
    ->Arg(large_request)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Memcpy, true)
    ->Name("BM_MemcpyIntoPool")
    ->Arg(small_request)
    ->Arg(large_request)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Paced, true)
    ->Name("BM_PacedRead")
    ->Arg(small_request)
    ->Arg(large_request)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_Paced, false)
    ->Name("BM_PacedWrite")
    ->Arg(small_request)
    ->Arg(large_request)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_PacedStandIn, true)->Name("BM_PacedStandInIn")->UseRealTime()->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_PacedStandIn, false)->Name("BM_PacedStandInOut")->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
    std::vector<char *> args = bench_arguments(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    instant_completer::pin_application_thread();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *size : {"32768", "1048576"}) {
        const std::string s = size;
        reporter.print_ratio("BM_PipeRead/" + s + "/real_time", "BM_MemcpyOutOfPool/" + s + "/real_time",
                             0.7);
        reporter.print_ratio("BM_PipeWrite/" + s + "/real_time", "BM_MemcpyIntoPool/" + s + "/real_time",
                             0.7);
    }
    double round_trips = 0;
    if (reporter.rate("BM_CacheLineRoundTrip/real_time", &round_trips) && round_trips > 0)
        std::printf("one cache line between the two threads' CPUs and back: %.0f ns\n", 1e9 / round_trips);
    // The library's CPU per transfer: the application thread's, plus the completer thread's
    // less what the completer costs by itself.
    for (const char *direction : {"Read", "Write"}) {
        const std::string stand_in = std::string("BM_PacedStandIn") + (direction[0] == 'R' ? "In" : "Out") +
                                     "/min_time:1.000/real_time";
        for (const char *size : {"32768", "1048576"}) {
            const std::string name =
                std::string("BM_Paced") + direction + "/" + size + "/min_time:1.000/real_time";
            double application = 0, completer = 0, own = 0;
            if (!reporter.median(name, "application_us_per_transfer", &application) ||
                !reporter.median(name, "completer_us_per_transfer", &completer) ||
                !reporter.median(stand_in, "completer_us_per_transfer", &own)) {
                std::printf("%s library CPU per transfer: not measured\n", name.c_str());
                continue;
            }
            const double library = application + completer - own;
            std::printf("%s library CPU per transfer = %.2f us (application %.2f + completions %.2f; goal <= "
                        "10: %s)\n",
                        name.c_str(), library, application, completer - own,
                        library <= 10 ? "met" : "NOT met");
        }
    }
    benchmark::Shutdown();
    return 0;
}
