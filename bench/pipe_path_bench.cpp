// The real read and write paths of a pipe - gate, transfer lock, queues, completion,
// resubmission and wake-ups - with an instant completer standing in for libusb and the bus
// (its callbacks run on a thread of their own, as on libusb's event thread).  Each is compared
// with a plain memcpy of the same bytes through a pool of the same size, for 32 KiB and 1 MiB
// requests.  A paced run at 400 MB/s prints the CPU time the library spends per 32 KiB
// transfer: the reading or writing thread's time plus the time inside the completions.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <memory>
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
template <bool into_pool> void BM_Memcpy(benchmark::State &state) {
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

// The completer delivers (IN) or takes (OUT) 32 KiB every 82 us; the application reads or
// writes 32 KiB at a time and waits in between.
template <bool in> void BM_Paced(benchmark::State &state) {
    bench_pipe bp(in ? 0x85 : 0x05, paced_rate);
    std::vector<uint8_t> caller(buf_size, 0x5A);
    const uint64_t completed_before = bp.completer.completed();
    const auto callback_before = bp.completer.callback_cpu();
    const int64_t cpu_before = thread_cpu_ns();
    int64_t bytes = 0;
    for (auto _ : state) {
        uint32_t moved = 0;
        const ZQ_STATUS s = in ? read_call(*bp.p, caller.data(), buf_size, &moved)
                               : write_call(*bp.p, caller.data(), buf_size, &moved);
        if (s != ZQ_SUCCESS) {
            state.SkipWithError("transfer failed");
            break;
        }
        bytes += moved;
    }
    const int64_t application_ns = thread_cpu_ns() - cpu_before;
    const auto callback_ns = (bp.completer.callback_cpu() - callback_before).count();
    const double transfers = static_cast<double>(bp.completer.completed() - completed_before);
    state.SetBytesProcessed(bytes);
    state.counters["cpu_us_per_transfer"] = (application_ns + callback_ns) / 1000.0 / transfers;
    state.counters["callback_us_per_transfer"] = callback_ns / 1000.0 / transfers;
}

constexpr int64_t small_request = 32 * 1024;
constexpr int64_t large_request = 1024 * 1024;

BENCHMARK(BM_PipeRead)->Arg(small_request)->Arg(large_request)->UseRealTime();
BENCHMARK(BM_PipeWrite)->Arg(small_request)->Arg(large_request)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Memcpy, false)->Name("BM_MemcpyOutOfPool")->Arg(small_request)->Arg(large_request)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Memcpy, true)->Name("BM_MemcpyIntoPool")->Arg(small_request)->Arg(large_request)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Paced, true)->Name("BM_PacedRead")->UseRealTime()->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_Paced, false)->Name("BM_PacedWrite")->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
    std::vector<char *> args = bench_arguments(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *size : {"32768", "1048576"}) {
        const std::string s = size;
        reporter.print_ratio("BM_PipeRead/" + s + "/real_time", "BM_MemcpyOutOfPool/" + s + "/real_time", 0.7);
        reporter.print_ratio("BM_PipeWrite/" + s + "/real_time", "BM_MemcpyIntoPool/" + s + "/real_time", 0.7);
    }
    reporter.print_counter("BM_PacedRead/min_time:1.000/real_time", "cpu_us_per_transfer", "us", 10);
    reporter.print_counter("BM_PacedWrite/min_time:1.000/real_time", "cpu_us_per_transfer", "us", 10);
    benchmark::Shutdown();
    return 0;
}
