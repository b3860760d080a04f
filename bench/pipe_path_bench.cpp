// SPDX-License-Identifier: MIT
// The pipe path through the public calls (ZQ_ReadPipeEx, ZQ_WritePipeEx: export, handle
// lookup, pipe, queues, completions, resubmission, wake-ups) against fair baselines measured
// in the same run.  A virtual chip is opened in FIFO mode (run under umockdev-wrapper); its
// channel-4 pipes are then moved onto instant completers that stand in for libusb and the bus
// (their callbacks run on a thread of their own, on the other CPU, as on libusb's event
// thread; IN transfers come back filled with non-temporal stores, as a device's DMA writes).
//
// Prints, with the machine's load:
//   - pipe read / a bare two-thread SPSC pipeline with the same stand-in, pool and fill, for
//     32 KiB and 1 MiB requests (goal >= 0.8, 1 MiB >= 0.85);
//   - pipe write / memcpy into the pool through the same bare pipeline (>= 0.75, 1 MiB >= 0.85);
//     both from 10th-percentile windows, the pipe and the bare pipeline taking turns;
//   - the library's CPU per transfer at a paced 400 MB/s, beyond the copy of its bytes, / one
//     futex sleep + wake between the same two CPUs (32 KiB <= 1.3, 1 MiB <= 0.3);
//   - a 1-byte ZQ_ReadPipeEx of an empty pipe (export, handle lookup and pin, pipe entry, a look
//     at the queue, time-out) / an uncontended mutex lock + unlock (<= 5);
//   - a 0-byte ZQ_ReadPipeEx (export, handle lookup and pin; it does not enter the pipe) / an
//     uncontended mutex lock + unlock (<= 3), and its cost with a reader and a writer thread on
//     the handle / its single-thread cost (<= 1.5).
#include <benchmark/benchmark.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/instant_completer.h"
#include "bench/load_report.h"
#include "bench/ratio_reporter.h"
#include "library/pipes/pool_memory.h"
#include "library/pipes/record_queue.h"
#include "testing/virtual_bus.h"
#include "zq312.h"

namespace {

constexpr uint32_t buf_size = 32768;
constexpr uint16_t buf_count = 256;
constexpr uint8_t urb_count = 8;
constexpr uint8_t channel = 4;
constexpr uint8_t in_endpoint = 0x85;
constexpr uint8_t out_endpoint = 0x05;
constexpr double paced_rate = 400e6; // bytes per second
// Four laps of the pool per window: a window measures the stream in steady state, not a pool
// that filled up before it began.
constexpr uint64_t window_bytes = 4 * uint64_t{buf_count} * buf_size;
constexpr int64_t small_request = 32 * 1024;
constexpr int64_t large_request = 1024 * 1024;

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

double percentile_10(std::vector<int64_t> times) {
    std::sort(times.begin(), times.end());
    return static_cast<double>(times[times.size() / 10]);
}

// The opened handle and the stand-ins its channel-4 pipes run on.  A stand-in stays alive
// until the handle is closed: a pipe moved elsewhere gives its transfers back first.
class rig {
public:
    explicit rig(ZQ_HANDLE handle) : handle_(handle) {}
    ~rig() { ZQ_Close(handle_); }
    rig(const rig &) = delete;
    rig &operator=(const rig &) = delete;

    ZQ_HANDLE handle() const { return handle_; }

    // Puts both pipes on stand-ins running as fast as the pipe takes (rate 0) or paced.
    // Returns the IN stand-in and the OUT one.
    std::pair<instant_completer *, instant_completer *> use(double rate) {
        if (current_rate_ != rate || in_ == nullptr) {
            in_ = keep(rate);
            out_ = keep(rate);
            if (move_pipe_to_stand_in(handle_, channel, true, *in_, block()) != ZQ_SUCCESS ||
                move_pipe_to_stand_in(handle_, channel, false, *out_, block()) != ZQ_SUCCESS)
                return {nullptr, nullptr};
            current_rate_ = rate;
        }
        return {in_, out_};
    }

private:
    instant_completer *keep(double rate) {
        stand_ins_.push_back(std::make_unique<instant_completer>(rate));
        return stand_ins_.back().get();
    }

    std::vector<std::unique_ptr<instant_completer>> stand_ins_; // destroyed after the close
    ZQ_HANDLE handle_;
    double current_rate_ = -1;
    instant_completer *in_ = nullptr;
    instant_completer *out_ = nullptr;
};

// The bare pipeline: the same stand-in, a pool of the same buffers made the same way, the
// same number of transfers in flight, and nothing beyond the hand-off itself.  A completion
// passes its buffer to the application through one SPSC record queue and sends its transfer
// out again with the next buffer waiting for one, if any; the application gives a buffer back
// to an idle transfer, or to the waiting ones.  Those two lists are kept under a spin lock,
// as the pipe keeps its own under the engine lock.
// IN: buffers wait empty; the stand-in fills them, the application copies them out and gives
// them back.  OUT: the application takes a free buffer, copies into it and gives it over; the
// buffers waiting hold data, and a completion frees its buffer.  No wake-up: the application
// spins.
class bare_pipeline {
public:
    explicit bare_pipeline(bool in) : ready_(buf_count + 1u) {
        if (!pool_.reserve(buf_count, buf_size) || !ready_.valid())
            std::abort();
        completer_->pause(); // no stream before the first window
        for (uint8_t i = 0; i < urb_count; ++i) {
            libusb_transfer *t = libusb_alloc_transfer(0);
            libusb_fill_bulk_transfer(t, nullptr, in ? in_endpoint : out_endpoint, nullptr, 0,
                                      &bare_pipeline::done, this, 0);
            transfers_.push_back(t);
            idle_.push_back(t);
        }
        for (uint32_t i = 0; i < buf_count; ++i) {
            if (in)
                give(pool_.buffer(i), buf_size);
            else
                ready_.push(pool_.buffer(i)); // free for the first writes
        }
    }
    ~bare_pipeline() {
        completer_.reset(); // no completion runs after this
        for (libusb_transfer *t : transfers_)
            libusb_free_transfer(t);
    }
    bare_pipeline(const bare_pipeline &) = delete;
    bare_pipeline &operator=(const bare_pipeline &) = delete;

    instant_completer &stand_in() { return *completer_; }

    void read(uint8_t *out, uint32_t length) {
        while (length > 0) {
            if (current_ == nullptr) {
                current_ = next();
                left_ = buf_size;
                from_ = current_;
            }
            const uint32_t n = std::min(left_, length);
            std::memcpy(out, from_, n);
            out += n;
            from_ += n;
            left_ -= n;
            length -= n;
            if (left_ == 0) {
                give(current_, buf_size);
                current_ = nullptr;
            }
        }
    }

    void write(const uint8_t *in, uint32_t length) {
        while (length > 0) {
            uint8_t *buffer = next();
            const uint32_t n = std::min(length, buf_size);
            std::memcpy(buffer, in, n);
            give(buffer, n);
            in += n;
            length -= n;
        }
    }

private:
    struct waiting {
        uint8_t *buffer;
        uint32_t length;
    };

    void lock() {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed))
                __builtin_ia32_pause();
    }
    void unlock() { busy_.store(false, std::memory_order_release); }

    void send(libusb_transfer *t, const waiting &w) {
        t->buffer = w.buffer;
        t->length = static_cast<int>(w.length);
        completer_->submit(t);
    }

    // Hands `buffer` (`length` bytes to send, or room to fill) to an idle transfer, or has it
    // wait for one.
    void give(uint8_t *buffer, uint32_t length) {
        lock();
        libusb_transfer *t = nullptr;
        if (!idle_.empty()) {
            t = idle_.back();
            idle_.pop_back();
        } else {
            waiting_.push_back({buffer, length});
        }
        unlock();
        if (t != nullptr)
            send(t, {buffer, length});
    }

    static void LIBUSB_CALL done(libusb_transfer *t) {
        auto *self = static_cast<bare_pipeline *>(t->user_data);
        self->ready_.push(t->buffer); // IN: full (instant transfers fill it whole); OUT: free
        self->lock();
        bool again = !self->waiting_.empty();
        waiting w{};
        if (again) {
            w = self->waiting_.front();
            self->waiting_.pop_front();
        } else {
            self->idle_.push_back(t);
        }
        self->unlock();
        if (again)
            self->send(t, w);
    }

    uint8_t *next() {
        uint8_t *buffer = nullptr;
        while (!ready_.pop(buffer))
            __builtin_ia32_pause();
        return buffer;
    }

    zq::pool_memory pool_;
    std::vector<libusb_transfer *> transfers_;
    zq::record_queue<uint8_t *> ready_; // the stand-in's thread to the application
    std::atomic<bool> busy_{false};
    std::vector<libusb_transfer *> idle_; // under busy_
    std::deque<waiting> waiting_;         // under busy_, first given first sent
    std::unique_ptr<instant_completer> completer_ = std::make_unique<instant_completer>(0);
    uint8_t *current_ = nullptr;
    uint8_t *from_ = nullptr;
    uint32_t left_ = 0;
};

int64_t nanoseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// One window of the pipe through the public calls: window_bytes in requests of `request`.
// -1 when a call failed.
int64_t pipe_window(rig &opened, bool in, std::vector<uint8_t> &caller, uint32_t request) {
    const ZQ_HANDLE h = opened.handle();
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < window_bytes; done += request) {
        uint32_t moved = 0;
        const ZQ_STATUS s = in ? ZQ_ReadPipeEx(h, channel, caller.data(), request, &moved, 10000)
                               : ZQ_WritePipeEx(h, channel, caller.data(), request, &moved, 10000);
        if (s != ZQ_SUCCESS || moved != request)
            return -1;
    }
    return nanoseconds_since(start);
}

int64_t bare_window(bool in, bare_pipeline &bare, std::vector<uint8_t> &caller, uint32_t request) {
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t done = 0; done < window_bytes; done += request) {
        if (in)
            bare.read(caller.data(), request);
        else
            bare.write(caller.data(), request);
        benchmark::DoNotOptimize(caller.data());
    }
    return nanoseconds_since(start);
}

// The pipe and the bare pipeline take turns window by window, so a noisy moment of the
// machine falls on both alike; each figure is the 10th-percentile window (both CPUs ran it
// undisturbed).  Each side's stand-in stands still while the other side runs, so a window
// starts with what the side's own stream left queued; one window of each, not counted, brings
// both to that steady state first.  Counters: both rates in bytes per second and their ratio.
template <bool in>
void BM_Windows(benchmark::State &state, rig &opened) {
    const auto request = static_cast<uint32_t>(state.range(0));
    const auto [in_port, out_port] = opened.use(0);
    if (in_port == nullptr) {
        state.SkipWithError("the pipes could not be moved onto the stand-ins");
        return;
    }
    instant_completer &pipe_stand_in = in ? *in_port : *out_port;
    bare_pipeline bare(in);
    std::vector<uint8_t> caller(request, 0x5A);
    const auto pipe_turn = [&] {
        pipe_stand_in.resume();
        const int64_t t = pipe_window(opened, in, caller, request);
        pipe_stand_in.pause();
        return t;
    };
    const auto bare_turn = [&] {
        bare.stand_in().resume();
        const int64_t t = bare_window(in, bare, caller, request);
        bare.stand_in().pause();
        return t;
    };
    const auto failed = [&] {
        pipe_stand_in.resume();
        state.SkipWithError("a pipe call failed");
    };
    if (pipe_turn() < 0)
        return failed();
    bare_turn();
    std::vector<int64_t> t_pipe, t_bare;
    for (auto _ : state) {
        const int64_t p = pipe_turn();
        const int64_t b = bare_turn();
        if (p < 0)
            return failed();
        t_pipe.push_back(p);
        t_bare.push_back(b);
    }
    pipe_stand_in.resume();
    const double bytes = static_cast<double>(window_bytes);
    const double r_pipe = bytes / percentile_10(t_pipe) * 1e9;
    const double r_bare = bytes / percentile_10(t_bare) * 1e9;
    state.counters["pipe_bytes_per_s"] = r_pipe;
    state.counters["bare_bytes_per_s"] = r_bare;
    state.counters["ratio"] = r_pipe / r_bare;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * window_bytes));
}

// The stand-ins deliver (IN) or take (OUT) a 32 KiB transfer every 82 us; the application
// reads or writes requests of the given size through the public calls and sleeps in between.
// Counted: the application thread's CPU time and the completer thread's, per transfer.
template <bool in>
void BM_Paced(benchmark::State &state, rig &opened) {
    const auto request = static_cast<uint32_t>(state.range(0));
    const auto [in_port, out_port] = opened.use(paced_rate);
    if (in_port == nullptr) {
        state.SkipWithError("the pipes could not be moved onto the stand-ins");
        return;
    }
    instant_completer &completer = in ? *in_port : *out_port;
    const ZQ_HANDLE h = opened.handle();
    std::vector<uint8_t> caller(request, 0x5A);
    const uint64_t completed_before = completer.completed();
    const auto completer_before = completer.thread_cpu();
    const int64_t application_before = thread_cpu_ns();
    int64_t bytes = 0;
    for (auto _ : state) {
        uint32_t moved = 0;
        const ZQ_STATUS s = in ? ZQ_ReadPipeEx(h, channel, caller.data(), request, &moved, 10000)
                               : ZQ_WritePipeEx(h, channel, caller.data(), request, &moved, 10000);
        if (s != ZQ_SUCCESS) {
            state.SkipWithError("transfer failed");
            break;
        }
        bytes += moved;
    }
    const double application_ns = static_cast<double>(thread_cpu_ns() - application_before);
    const double completer_ns = static_cast<double>((completer.thread_cpu() - completer_before).count());
    const double transfers = static_cast<double>(completer.completed() - completed_before);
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
        null_consumer consumer(completer, in ? in_endpoint : out_endpoint, urb_count,
                               static_cast<int>(buf_size));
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

// Writes every buffer of a pool on the stand-in's CPU, the way the stand-in writes an IN
// transfer (as a device's DMA), each time it is asked to.
class dma_writer {
public:
    explicit dma_writer(const zq::pool_memory &pool) : pool_(pool) {
        thread_ = instant_completer::beside_application([this] { run(); });
    }
    ~dma_writer() {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    dma_writer(const dma_writer &) = delete;
    dma_writer &operator=(const dma_writer &) = delete;

    // Returns once every buffer has been written anew.
    void write_all() {
        std::unique_lock<std::mutex> guard(lock_);
        const uint64_t asked = ++asked_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return written_ == asked; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> guard(lock_);
        uint8_t value = 0;
        for (;;) {
            changed_.wait(guard, [&] { return stop_ || written_ != asked_; });
            if (stop_)
                return;
            const uint64_t asked = asked_;
            guard.unlock();
            for (uint32_t i = 0; i < buf_count; ++i)
                instant_completer::dma_fill(pool_.buffer(i), ++value, buf_size);
            guard.lock();
            written_ = asked;
            changed_.notify_all();
        }
    }

    const zq::pool_memory &pool_;
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t asked_ = 0;   // under lock_
    uint64_t written_ = 0; // under lock_
    bool stop_ = false;    // under lock_
    std::thread thread_;
};

// The copy a transfer needs in any case: buf_size bytes out of (IN) or into (OUT) each buffer
// of a pool like the pipe's in turn, from or to the caller's memory.  Counter: the CPU time
// of the copies alone per copy.  IN: before each lap the stand-in's CPU writes every buffer
// as the paced stream's stand-in does, so the copy reads data fresh from a device, as in the
// stream.  OUT: the buffers are the ones this thread filled a lap earlier, as in the stream.
template <bool in>
void BM_CopyPerTransfer(benchmark::State &state) {
    zq::pool_memory pool;
    if (!pool.reserve(buf_count, buf_size)) {
        state.SkipWithError("no memory");
        return;
    }
    for (uint32_t i = 0; i < buf_count; ++i)
        std::memset(pool.buffer(i), 0x33, buf_size);
    std::unique_ptr<dma_writer> device = in ? std::make_unique<dma_writer>(pool) : nullptr;
    std::vector<uint8_t> caller(buf_size, 0x5A);
    int64_t copying = 0;
    for (auto _ : state) {
        if (device)
            device->write_all();
        const int64_t before = thread_cpu_ns();
        for (uint32_t i = 0; i < buf_count; ++i) {
            uint8_t *buffer = pool.buffer(i);
            if (in)
                std::memcpy(caller.data(), buffer, buf_size);
            else
                std::memcpy(buffer, caller.data(), buf_size);
            benchmark::DoNotOptimize(caller.data());
            benchmark::DoNotOptimize(buffer);
        }
        copying += thread_cpu_ns() - before;
    }
    const double copies =
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) * buf_count;
    state.counters["cpu_us_per_copy"] = static_cast<double>(copying) / 1000.0 / copies;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buf_count * buf_size);
}

long futex(std::atomic<uint32_t> &word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), op, static_cast<int>(value), nullptr,
                   nullptr, 0);
}

// One thread sleeps on a futex and the other wakes it, between the application's CPU and the
// stand-in's, in turn: each iteration is two sleep + wake pairs.  Counter: the CPU time of
// both threads per sleep + wake.
void BM_FutexSleepWake(benchmark::State &state) {
    alignas(64) std::atomic<uint32_t> word{0};
    std::atomic<int64_t> other_cpu{0};
    // Odd: the other thread's turn; even: the application's.  ~0u: stop.
    std::thread other = instant_completer::beside_application([&] {
        const int64_t before = thread_cpu_ns();
        for (uint32_t seen = 0;;) {
            uint32_t v = word.load(std::memory_order_acquire);
            while (v == seen || (v & 1) == 0) {
                futex(word, FUTEX_WAIT_PRIVATE, v);
                v = word.load(std::memory_order_acquire);
            }
            if (v == ~0u)
                break;
            seen = v + 1;
            word.store(seen, std::memory_order_release);
            futex(word, FUTEX_WAKE_PRIVATE, 1);
        }
        other_cpu.store(thread_cpu_ns() - before);
    });
    const int64_t before = thread_cpu_ns();
    uint32_t value = 0;
    for (auto _ : state) {
        ++value; // odd: the other side's turn
        word.store(value, std::memory_order_release);
        futex(word, FUTEX_WAKE_PRIVATE, 1);
        ++value;
        uint32_t v = word.load(std::memory_order_acquire);
        while (v != value) {
            futex(word, FUTEX_WAIT_PRIVATE, v);
            v = word.load(std::memory_order_acquire);
        }
    }
    const int64_t application = thread_cpu_ns() - before;
    word.store(~0u, std::memory_order_release);
    futex(word, FUTEX_WAKE_PRIVATE, 1);
    other.join();
    const double pairs = 2.0 * static_cast<double>(state.iterations());
    state.counters["cpu_us_per_sleep_wake"] =
        static_cast<double>(application + other_cpu.load()) / 1000.0 / std::max(pairs, 1.0);
}

// A 0-byte read through the public call: the export, the handle lookup and its pin, the
// pipe's choice and entry.  With two threads, thread 0 reads and thread 1 writes on the same
// handle, each on its own CPU.
void BM_ZeroByteCall(benchmark::State &state, rig &opened) {
    if (state.thread_index() == 0) {
        bench_pinning::pin_application_thread();
        if (opened.use(0).first == nullptr) {
            state.SkipWithError("the pipes could not be moved onto the stand-ins");
            return;
        }
    } else {
        bench_pinning::pin_to_cpu(bench_pinning::other_cpu());
    }
    const ZQ_HANDLE h = opened.handle();
    const bool reads = state.thread_index() == 0;
    uint8_t byte = 0;
    uint32_t moved = 0;
    for (auto _ : state) {
        const ZQ_STATUS s = reads ? ZQ_ReadPipeEx(h, channel, &byte, 0, &moved, 0)
                                  : ZQ_WritePipeEx(h, channel, &byte, 0, &moved, 0);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// A 1-byte read with no wait of the IN pipe of a second chip, opened (before the clock) for
// this benchmark alone, so its pipes are on the virtual chip whatever order the benchmarks run
// in and no other benchmark runs beside an open handle more; the chip sends nothing unless
// written to, so the call enters the pipe, finds its queue empty and times out.
void BM_EmptyPipeOneByteRead(benchmark::State &state, const std::function<ZQ_HANDLE()> &open_second) {
    const ZQ_HANDLE h = open_second();
    if (h == nullptr) {
        state.SkipWithError("the second virtual chip could not be opened");
        return;
    }
    uint8_t byte = 0;
    uint32_t moved = 0;
    for (auto _ : state) {
        const ZQ_STATUS s = ZQ_ReadPipeEx(h, channel, &byte, 1, &moved, 0);
        if (s != ZQ_TIMED_OUT) {
            state.SkipWithError("the empty pipe did not time out");
            break;
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    ZQ_Close(h);
}

void BM_MutexLockUnlock(benchmark::State &state) {
    std::mutex m;
    for (auto _ : state) {
        m.lock();
        benchmark::ClobberMemory();
        m.unlock();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// One cache line there and back between the application's CPU and the completer's: the floor
// under every hand-over between the two threads.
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

BENCHMARK(BM_CacheLineRoundTrip)->UseRealTime();
BENCHMARK(BM_MutexLockUnlock)->UseRealTime();
BENCHMARK(BM_FutexSleepWake)->UseRealTime();
BENCHMARK_TEMPLATE(BM_CopyPerTransfer, true)->Name("BM_CopyOutOfPool")->UseRealTime();
BENCHMARK_TEMPLATE(BM_CopyPerTransfer, false)->Name("BM_CopyIntoPool")->UseRealTime();
BENCHMARK_TEMPLATE(BM_PacedStandIn, true)->Name("BM_PacedStandInIn")->UseRealTime()->MinTime(1.0);
BENCHMARK_TEMPLATE(BM_PacedStandIn, false)->Name("BM_PacedStandInOut")->UseRealTime()->MinTime(1.0);

// The benchmarks that run through the opened handle.
void register_handle_benchmarks(rig &opened, std::function<ZQ_HANDLE()> open_second) {
    benchmark::RegisterBenchmark("BM_EmptyPipeOneByteRead", [open_second](benchmark::State &state) {
        BM_EmptyPipeOneByteRead(state, open_second);
    })->UseRealTime();
    for (const bool in : {true, false})
        benchmark::RegisterBenchmark(in ? "BM_ReadWindows" : "BM_WriteWindows",
                                     [&opened, in](benchmark::State &state) {
                                         if (in)
                                             BM_Windows<true>(state, opened);
                                         else
                                             BM_Windows<false>(state, opened);
                                     })
            ->Arg(small_request)
            ->Arg(large_request)
            ->Iterations(30)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    const auto zero_byte_call = [&opened](benchmark::State &state) { BM_ZeroByteCall(state, opened); };
    benchmark::RegisterBenchmark("BM_ZeroByteCall", zero_byte_call)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ZeroByteCall", zero_byte_call)->Threads(2)->UseRealTime();
    for (const bool in : {true, false})
        benchmark::RegisterBenchmark(in ? "BM_PacedRead" : "BM_PacedWrite",
                                     [&opened, in](benchmark::State &state) {
                                         if (in)
                                             BM_Paced<true>(state, opened);
                                         else
                                             BM_Paced<false>(state, opened);
                                     })
            ->Arg(small_request)
            ->Arg(large_request)
            ->UseRealTime()
            ->MinTime(1.0);
}

void print_windows(const ratio_reporter &reporter, const char *direction, const char *baseline) {
    for (const char *size : {"32768", "1048576"}) {
        const bool large = std::string(size) == "1048576";
        const bool read = direction[0] == 'R';
        const double wanted = read ? (large ? 0.85 : 0.8) : (large ? 0.85 : 0.75);
        const std::string name =
            std::string("BM_") + direction + "Windows/" + size + "/iterations:30/real_time";
        double ratio = 0, pipe = 0, bare = 0;
        if (!reporter.median(name, "ratio", &ratio) || !reporter.median(name, "pipe_bytes_per_s", &pipe) ||
            !reporter.median(name, "bare_bytes_per_s", &bare)) {
            std::printf("%s: not measured\n", name.c_str());
            continue;
        }
        std::printf("%s %s-byte requests, 10th-percentile windows: pipe %.0f MB/s, %s %.0f MB/s\n", direction,
                    size, pipe / 1e6, baseline, bare / 1e6);
        ratio_reporter::print_line(
            (std::string("ratio ") + direction + " through the public call / " + baseline + ", " + size)
                .c_str(),
            ratio, wanted, true);
    }
}

void print_report(const ratio_reporter &reporter) {
    print_windows(reporter, "Read", "bare SPSC pipeline");
    print_windows(reporter, "Write", "memcpy into the pool through the bare pipeline");

    double round_trips = 0;
    if (reporter.rate("BM_CacheLineRoundTrip/real_time", &round_trips) && round_trips > 0)
        std::printf("one cache line between the two threads' CPUs and back: %.0f ns\n", 1e9 / round_trips);

    double mutex = 0, single = 0, pair = 0, empty = 0;
    if (reporter.rate("BM_MutexLockUnlock/real_time", &mutex) &&
        reporter.rate("BM_EmptyPipeOneByteRead/real_time", &empty) && empty > 0) {
        std::printf("1-byte ZQ_ReadPipeEx of an empty pipe %.1f ns, mutex lock + unlock %.1f ns\n",
                    1e9 / empty, 1e9 / mutex);
        ratio_reporter::print_line("ratio 1-byte read of an empty pipe / mutex lock + unlock", mutex / empty,
                                   5.0, false);
    } else {
        std::printf("1-byte read of an empty pipe: not measured\n");
    }
    if (reporter.rate("BM_MutexLockUnlock/real_time", &mutex) &&
        reporter.rate("BM_ZeroByteCall/real_time", &single) && single > 0) {
        std::printf("0-byte ZQ_ReadPipeEx %.1f ns, mutex lock + unlock %.1f ns\n", 1e9 / single, 1e9 / mutex);
        ratio_reporter::print_line("ratio 0-byte ZQ_ReadPipeEx / mutex lock + unlock", mutex / single, 3.0,
                                   false);
        // Two threads, each on its CPU: a call's time is two calls over the pair's rate.
        if (reporter.rate("BM_ZeroByteCall/real_time/threads:2", &pair) && pair > 0)
            ratio_reporter::print_line("ratio 0-byte call with a reader and a writer thread / single thread",
                                       2.0 * single / pair, 1.5, false);
    } else {
        std::printf("0-byte call ratios: not measured\n");
    }

    // The library's CPU per transfer: the application thread's, plus the completer thread's,
    // less what the completer costs by itself and less the copy every transfer needs; against
    // one futex sleep + wake.
    double futex_us = 0;
    const bool have_futex =
        reporter.median("BM_FutexSleepWake/real_time", "cpu_us_per_sleep_wake", &futex_us);
    if (have_futex)
        std::printf("one futex sleep + wake between the two CPUs: %.2f us of CPU\n", futex_us);
    for (const char *direction : {"Read", "Write"}) {
        const bool read = direction[0] == 'R';
        const std::string stand_in =
            std::string("BM_PacedStandIn") + (read ? "In" : "Out") + "/min_time:1.000/real_time";
        const std::string copy = std::string(read ? "BM_CopyOutOfPool" : "BM_CopyIntoPool") + "/real_time";
        for (const char *size : {"32768", "1048576"}) {
            const std::string name =
                std::string("BM_Paced") + direction + "/" + size + "/min_time:1.000/real_time";
            double application = 0, completer = 0, own = 0, copied = 0;
            if (!have_futex || futex_us <= 0 ||
                !reporter.median(name, "application_us_per_transfer", &application) ||
                !reporter.median(name, "completer_us_per_transfer", &completer) ||
                !reporter.median(stand_in, "completer_us_per_transfer", &own) ||
                !reporter.median(copy, "cpu_us_per_copy", &copied)) {
                std::printf("%s library CPU per transfer: not measured\n", name.c_str());
                continue;
            }
            const double library = application + completer - own - copied;
            std::printf(
                "%s library CPU per transfer beyond the copy = %.2f us (application %.2f + completions "
                "%.2f - copy %.2f)\n",
                name.c_str(), library, application, completer - own, copied);
            const bool large = std::string(size) == "1048576";
            ratio_reporter::print_line((std::string("ratio paced ") + direction + " CPU per transfer, " +
                                        size + " / one futex sleep + wake")
                                           .c_str(),
                                       library / futex_us, large ? 0.3 : 1.3, false);
        }
    }
}

// The bus outlives the library's session and is never destroyed; its testbed directory is
// removed at exit, after the session (created later, so ended earlier) has let go of it.
std::string testbed_dir;

void remove_testbed_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(testbed_dir, ignored);
}

} // namespace

int main(int argc, char **argv) {
    auto *bus = new vchip::virtual_bus();
    testbed_dir = bus->root_dir();
    std::atexit(&remove_testbed_dir);
    const std::shared_ptr<vchip::virtual_chip> chip = bus->plug(vchip::zq312_spec());
    vchip::device_spec second_spec = vchip::zq312_spec();
    second_spec.serial = "ZQ0002";
    second_spec.ports = {2};
    second_spec.address = 3;
    const std::shared_ptr<vchip::virtual_chip> second = bus->plug(second_spec);

    std::vector<char *> args = bench_arguments(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    instant_completer::pin_application_thread();
    print_load("pipe_path_bench");

    ZQ_TRANSFER_PARAMS params{};
    params.wStructSize = sizeof params;
    params.fifo_mode = 1;
    params.in_params = block();
    params.out_params = block();
    // Each open in FIFO mode takes the transfer parameters set before it.
    const auto open_fifo = [&params](uintptr_t index, ZQ_HANDLE *handle) {
        return ZQ_SetTransferParams(&params, 0) == ZQ_SUCCESS &&
               ZQ_Create(reinterpret_cast<void *>(index), ZQ_MATCH_INDEX, handle) == ZQ_SUCCESS;
    };
    ZQ_HANDLE handle = nullptr;
    if (!open_fifo(0, &handle)) {
        std::printf("pipe_path_bench: no virtual chip could be opened (run it under umockdev-wrapper)\n");
        return 1;
    }
    const auto open_second = [&open_fifo]() -> ZQ_HANDLE {
        ZQ_HANDLE second = nullptr;
        return open_fifo(1, &second) ? second : nullptr;
    };
    ratio_reporter reporter;
    {
        rig opened(handle);
        register_handle_benchmarks(opened, open_second);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    print_report(reporter);
    print_load("pipe_path_bench");
    benchmark::Shutdown();
    return 0;
}
