// The application-side copy path of a pipe (read and write with their queue hand-over and
// event signal), against a plain memcpy of the same bytes.  No USB is involved: between
// iterations the benchmark returns buffers to where the transfers would have put them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "library/pipes/pipe.h"

namespace zq {

struct pipe_bench_access {
    static bool create(pipe &p, uint8_t endpoint, const ZQ_PIPE_PARAMS &block) {
        return p.create_pools(nullptr, endpoint, block);
    }
    // What IN completions do: fill every empty buffer and hand it to the reader.
    static void deliver_all(pipe &p) {
        user_buffer *ub = nullptr;
        while (p.q_lib.q->pop(ub)) {
            ub->length = static_cast<int32_t>(p.buf_size);
            p.queued_bytes.fetch_add(ub->length);
            p.q_app.q->push(ub);
        }
    }
    // What OUT completions do: take every sent buffer back as free.
    static void send_all(pipe &p) {
        user_buffer *ub = nullptr;
        while (p.q_lib.q->pop(ub)) {
            p.queued_bytes.fetch_sub(ub->length);
            p.q_app.q->push(ub);
        }
    }
};

} // namespace zq

namespace {

constexpr uint32_t buf_size = 32768;
constexpr uint16_t buf_count = 256;
constexpr uint32_t bytes_per_iteration = buf_size * buf_count; // 8 MiB
constexpr uint32_t call_size = 1 << 20;

ZQ_PIPE_PARAMS block() {
    ZQ_PIPE_PARAMS b{};
    b.urb_count = 8;
    b.buf_count = buf_count;
    b.buf_size = buf_size;
    return b;
}

void BM_PipeRead(benchmark::State &state) {
    zq::pipe p;
    zq::pipe_bench_access::create(p, 0x85, block());
    std::vector<uint8_t> out(call_size);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (uint32_t done = 0; done < bytes_per_iteration; done += call_size) {
            zq::pipe_bench_access::deliver_all(p);
            uint32_t moved = 0;
            p.read(out.data(), call_size, &moved, 0, 0);
            bytes += moved;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(bytes);
}

void BM_PipeWrite(benchmark::State &state) {
    zq::pipe p;
    zq::pipe_bench_access::create(p, 0x05, block());
    std::vector<uint8_t> in(call_size, 0x5A);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (uint32_t done = 0; done < bytes_per_iteration; done += call_size) {
            uint32_t moved = 0;
            p.write(in.data(), call_size, &moved, 0);
            bytes += moved;
        }
        zq::pipe_bench_access::send_all(p);
    }
    state.SetBytesProcessed(bytes);
}

// The same bytes copied buffer by buffer with nothing else.
void BM_Memcpy(benchmark::State &state) {
    std::vector<std::vector<uint8_t>> buffers(buf_count, std::vector<uint8_t>(buf_size));
    std::vector<uint8_t> out(call_size);
    for (auto _ : state) {
        for (uint32_t i = 0; i < buf_count; ++i)
            std::memcpy(out.data() + (i * buf_size) % call_size, buffers[i].data(), buf_size);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes_per_iteration);
}

BENCHMARK(BM_PipeRead);
BENCHMARK(BM_PipeWrite);
BENCHMARK(BM_Memcpy);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_PipeRead", "BM_Memcpy");
    reporter.print_ratio("BM_PipeWrite", "BM_Memcpy");
    benchmark::Shutdown();
    return 0;
}
