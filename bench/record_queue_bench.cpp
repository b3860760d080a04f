// Record queue throughput: one producer thread and one consumer thread passing pointers,
// against a std::deque guarded by a mutex.  Prints the ratio of the two rates.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/ratio_reporter.h"
#include "library/pipes/record_queue.h"

namespace {

constexpr uintptr_t records_per_run = 1 << 18;
constexpr uint32_t capacity = 257; // a pipe's default buffer count + 1

void BM_RecordQueue(benchmark::State &state) {
    for (auto _ : state) {
        zq::record_queue<uintptr_t> q(capacity);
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
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records_per_run));
}

void BM_MutexDeque(benchmark::State &state) {
    for (auto _ : state) {
        std::mutex lock;
        std::deque<uintptr_t> q;
        std::thread producer([&] {
            for (uintptr_t i = 1; i <= records_per_run;) {
                bool pushed = false;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (q.size() < capacity - 1) {
                        q.push_back(i);
                        pushed = true;
                    }
                }
                if (pushed)
                    ++i;
                else
                    std::this_thread::yield();
            }
        });
        uintptr_t sum = 0;
        for (uintptr_t n = 0; n < records_per_run;) {
            bool popped = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!q.empty()) {
                    sum += q.front();
                    q.pop_front();
                    popped = true;
                }
            }
            if (popped)
                ++n;
            else
                std::this_thread::yield();
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records_per_run));
}

BENCHMARK(BM_RecordQueue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutexDeque)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_RecordQueue/real_time", "BM_MutexDeque/real_time");
    benchmark::Shutdown();
    return 0;
}
