// SPDX-License-Identifier: MIT
// Record queue throughput with two pinned threads, one pushing and one popping, against the two
// well-known single-producer/single-consumer queues: boost::lockfree::spsc_queue and
// moodycamel::ReaderWriterQueue.  All three hold the same number of records (about a pipe's
// default buffer count) and run the same loop: within a window each side spins on its queue
// without yielding or sleeping, the way a pipe's two threads meet when data streams.
//
// Each queue and its producer thread are made once, outside the timed windows.  The three
// queues take turns window by window, so a noisy moment of the machine falls on all three
// alike; a queue's figure is its 10th-percentile window time (the windows where both CPUs ran
// it undisturbed).  Prints the project queue's rate over the better of the other two.
#include <benchmark/benchmark.h>

#include <boost/lockfree/spsc_queue.hpp>
#include <readerwriterqueue/readerwriterqueue.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/cpu_pinning.h"
#include "bench/load_report.h"
#include "library/pipes/record_queue.h"

namespace {

// moodycamel's queue rounds the records it holds up to a power of two less one (asked for 256
// it holds 511); 255 is a size that all three hold exactly.
constexpr uint32_t records_held = 255;
constexpr uintptr_t records_per_window = 1 << 16;

struct project_queue {
    static constexpr const char *name = "record_queue";
    zq::record_queue<uintptr_t> q{records_held + 1};
    bool push(uintptr_t v) { return q.push(v); }
    bool pop(uintptr_t &v) { return q.pop(v); }
};

struct boost_queue {
    static constexpr const char *name = "boost::lockfree::spsc_queue";
    boost::lockfree::spsc_queue<uintptr_t, boost::lockfree::capacity<records_held>> q;
    bool push(uintptr_t v) { return q.push(v); }
    bool pop(uintptr_t &v) { return q.pop(v); }
};

struct moodycamel_queue {
    static constexpr const char *name = "moodycamel::ReaderWriterQueue";
    moodycamel::ReaderWriterQueue<uintptr_t> q{records_held};
    bool push(uintptr_t v) { return q.try_enqueue(v); } // never allocates
    bool pop(uintptr_t &v) { return q.try_dequeue(v); }
};

// One queue with its producer thread, pinned beside the consumer (the benchmark's thread).
// Between its windows the producer sleeps, so the queue whose turn it is has the other CPU to
// itself: the three producers share that CPU, and an idle one that spun would take it in turns
// with the active one.  A window starts once the woken producer is running: the consumer
// starts the clock and lets it go, and it pushes records_per_window records as fast as the
// queue takes them.
template <class Queue>
class queue_rig {
public:
    queue_rig()
        : producer_(bench_pinning::beside_application([this] {
              for (uint64_t done = 0;;) {
                  window_.wait(done, std::memory_order_acquire);
                  const uint64_t w = window_.load(std::memory_order_acquire);
                  if (w == stop_window)
                      return;
                  running_.store(w, std::memory_order_release);
                  while (go_.load(std::memory_order_acquire) != w)
                      __builtin_ia32_pause();
                  for (uintptr_t i = 1; i <= records_per_window;)
                      if (queue_.push(i))
                          ++i;
                  done = w;
              }
          })) {}
    ~queue_rig() {
        window_.store(stop_window, std::memory_order_release);
        window_.notify_one();
        producer_.join();
    }
    queue_rig(const queue_rig &) = delete;
    queue_rig &operator=(const queue_rig &) = delete;

    // One window: the consumer pops every record of it.  Its time in nanoseconds, or -1 when a
    // record was lost or changed.
    int64_t run_window() {
        const uint64_t w = window_.fetch_add(1, std::memory_order_acq_rel) + 1;
        window_.notify_one();
        while (running_.load(std::memory_order_acquire) != w)
            __builtin_ia32_pause();
        const auto start = std::chrono::steady_clock::now();
        go_.store(w, std::memory_order_release);
        uintptr_t sum = 0, out = 0;
        for (uintptr_t n = 0; n < records_per_window;) {
            if (queue_.pop(out)) {
                sum += out;
                ++n;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        if (sum != records_per_window * (records_per_window + 1) / 2)
            return -1;
        return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    }

private:
    static constexpr uint64_t stop_window = ~uint64_t{0};
    Queue queue_;
    alignas(64) std::atomic<uint64_t> window_{0};  // the window asked for
    alignas(64) std::atomic<uint64_t> running_{0}; // the window the producer woke up for
    alignas(64) std::atomic<uint64_t> go_{0};      // the window whose clock runs
    std::thread producer_;
};

double percentile_10(std::vector<int64_t> times) {
    std::sort(times.begin(), times.end());
    return static_cast<double>(times[times.size() / 10]);
}

// The three queues in turn, `windows` windows each; counters: each queue's records per second
// in its 10th-percentile window and the project queue's ratio to the better of the others.
void BM_RecordQueues(benchmark::State &state) {
    bench_pinning::pin_application_thread();
    queue_rig<project_queue> project;
    queue_rig<boost_queue> boost;
    queue_rig<moodycamel_queue> moodycamel;
    std::vector<int64_t> t_project, t_boost, t_moodycamel;
    for (auto _ : state) {
        const int64_t a = project.run_window();
        const int64_t b = boost.run_window();
        const int64_t c = moodycamel.run_window();
        if (a < 0 || b < 0 || c < 0) {
            state.SkipWithError("records lost or changed");
            return;
        }
        t_project.push_back(a);
        t_boost.push_back(b);
        t_moodycamel.push_back(c);
    }
    const double per_window = static_cast<double>(records_per_window);
    const double r_project = per_window / percentile_10(t_project) * 1e9;
    const double r_boost = per_window / percentile_10(t_boost) * 1e9;
    const double r_moodycamel = per_window / percentile_10(t_moodycamel) * 1e9;
    state.counters["record_queue_per_s"] = r_project;
    state.counters["boost_per_s"] = r_boost;
    state.counters["moodycamel_per_s"] = r_moodycamel;
    state.counters["ratio_to_best"] = r_project / std::max(r_boost, r_moodycamel);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 3 * records_per_window));
}

BENCHMARK(BM_RecordQueues)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

class ratio_printer : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const auto value = [&](const char *c) { return run.counters.at(c).value; };
            std::printf("10th-percentile windows of %lu records: record_queue %.1f M/s, "
                        "boost::lockfree::spsc_queue %.1f M/s, moodycamel::ReaderWriterQueue %.1f M/s\n",
                        static_cast<unsigned long>(records_per_window), value("record_queue_per_s") / 1e6,
                        value("boost_per_s") / 1e6, value("moodycamel_per_s") / 1e6);
            const double ratio = value("ratio_to_best");
            std::printf("ratio record_queue / better of the two = %.3f (goal >= 1.1: %s)\n", ratio,
                        ratio >= 1.1 ? "met" : "NOT met");
        }
    }
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    print_load("record_queue_bench");
    ratio_printer reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
