// SPDX-License-Identifier: MIT
// Record queue throughput with two threads, one pushing and one popping pointers, against the
// two well-known single-producer/single-consumer queues: boost::lockfree::spsc_queue and
// moodycamel::ReaderWriterQueue.  All three run the same loop and hold the same number of
// records, about a pipe's default buffer count; a full or empty queue makes its side yield.
// Prints the project queue's rate over the better of the other two.
#include <benchmark/benchmark.h>

#include <boost/lockfree/spsc_queue.hpp>
#include <readerwriterqueue/readerwriterqueue.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "bench/ratio_reporter.h"
#include "library/pipes/record_queue.h"

namespace {

constexpr uintptr_t records_per_run = 1 << 20;
// moodycamel's queue rounds the records it holds up to a power of two less one (asked for 256
// it holds 511); 255 is a size that all three hold exactly.
constexpr uint32_t records_held = 255;

struct project_queue {
    zq::record_queue<uintptr_t> q{records_held + 1};
    bool push(uintptr_t v) { return q.push(v); }
    bool pop(uintptr_t &v) { return q.pop(v); }
};

struct boost_queue {
    boost::lockfree::spsc_queue<uintptr_t, boost::lockfree::capacity<records_held>> q;
    bool push(uintptr_t v) { return q.push(v); }
    bool pop(uintptr_t &v) { return q.pop(v); }
};

struct moodycamel_queue {
    moodycamel::ReaderWriterQueue<uintptr_t> q{records_held};
    bool push(uintptr_t v) { return q.try_enqueue(v); } // never allocates
    bool pop(uintptr_t &v) { return q.try_dequeue(v); }
};

template <class Queue>
void BM_TwoThreads(benchmark::State &state) {
    for (auto _ : state) {
        Queue q;
        std::thread producer([&] {
            for (uintptr_t i = 1; i <= records_per_run;) {
                if (q.push(i))
                    ++i;
                else
                    std::this_thread::yield();
            }
        });
        uintptr_t sum = 0, out = 0;
        for (uintptr_t n = 0; n < records_per_run;) {
            if (q.pop(out)) {
                sum += out;
                ++n;
            } else {
                std::this_thread::yield();
            }
        }
        producer.join();
        if (sum != records_per_run * (records_per_run + 1) / 2)
            state.SkipWithError("records lost or changed");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records_per_run));
}

BENCHMARK_TEMPLATE(BM_TwoThreads, project_queue)
    ->Name("BM_RecordQueue")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_TwoThreads, boost_queue)
    ->Name("BM_BoostSpscQueue")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_TwoThreads, moodycamel_queue)
    ->Name("BM_ReaderWriterQueue")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    std::vector<char *> args = bench_arguments(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_RecordQueue/real_time", "BM_BoostSpscQueue/real_time");
    reporter.print_ratio("BM_RecordQueue/real_time", "BM_ReaderWriterQueue/real_time");
    reporter.print_ratio_to_best("BM_RecordQueue/real_time",
                                 {"BM_BoostSpscQueue/real_time", "BM_ReaderWriterQueue/real_time"}, 1.0);
    benchmark::Shutdown();
    return 0;
}
