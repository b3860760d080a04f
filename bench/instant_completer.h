// SPDX-License-Identifier: MIT
// A stand-in for libusb that completes every transfer at once (or at a paced rate), on a
// thread of its own as libusb's event thread would: the whole pipe path runs, only the bus is
// missing.  IN transfers come back full: the completer writes their bytes, as a device's DMA
// would (on its own thread, so the application and the library pay only for reading data
// another agent wrote).  OUT transfers come back sent.
//
// Submissions from any thread go into a small ring under a spin lock; the completer thread
// spins a little when the ring is empty and then sleeps until the next submission.  Its
// thread's CPU time can be read, so a paced run can tell the library's share of it from the
// stand-in's own (measured with a consumer that does nothing, see null_consumer).
#pragma once

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <libusb.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/cpu_pinning.h"
#include "bench/stand_in_pipe.h"
#include "library/pipes/wake_event.h"

class instant_completer final : public transfer_stand_in {
public:
    // bytes_per_second 0: as fast as the pipe takes them.
    explicit instant_completer(double bytes_per_second = 0) : rate_(bytes_per_second), ring_(ring_size) {
        thread_ = bench_pinning::beside_application([this] { run(); });
    }

    // The stand-in plays the device and the event thread beside the application, not on its
    // CPU: the completer keeps to the last CPU the process may use, the benchmark's own thread
    // to the first (pin_application_thread).  Left to itself the scheduler moves a woken
    // completer onto the CPU of the thread that woke it, and the two then take turns on one
    // CPU in some runs and not in others.
    static void pin_application_thread() { bench_pinning::pin_application_thread(); }
    // A thread on the completer's CPU, for measuring what the machine costs between the two.
    template <class F>
    static std::thread beside_application(F f) {
        return bench_pinning::beside_application(f);
    }
    ~instant_completer() override {
        stop_.store(true, std::memory_order_release);
        ready_.signal();
        thread_.join();
    }

    int submit(libusb_transfer *transfer) override {
        lock();
        const size_t tail = tail_.load(std::memory_order_relaxed);
        ring_[tail % ring_size] = transfer;
        tail_.store(tail + 1, std::memory_order_release);
        unlock();
        ready_.signal();
        return 0;
    }
    // Everything still queued comes back cancelled (a stopping pipe cancels all it has), also
    // from a paused stand-in.
    void cancel(libusb_transfer *) override {
        cancelling_.store(true, std::memory_order_release);
        paused_.store(false, std::memory_order_release);
        ready_.signal();
    }
    // Holds every transfer back until resume(): while one side of a comparison runs, the
    // other's stream stands still instead of filling its pool ahead of its next turn.
    void pause() { paused_.store(true, std::memory_order_release); }
    void resume() {
        paused_.store(false, std::memory_order_release);
        ready_.signal();
    }
    int clear_halt(libusb_device_handle *, uint8_t) override { return 0; }

    // CPU time the completer thread has used so far, and how many transfers it completed.
    std::chrono::nanoseconds thread_cpu() {
        clockid_t clock{};
        timespec ts{};
        if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 || clock_gettime(clock, &ts) != 0)
            return std::chrono::nanoseconds(0);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    }
    uint64_t completed() const { return completed_.load(); }

    // Writes a transfer's bytes the way a device's DMA does: straight to memory, without
    // first pulling the lines into this thread's cache (the reader on the other core may hold
    // them; fetching them would be a cost of this stand-in, not of the pipe).
    static void dma_fill(uint8_t *to, uint8_t value, size_t length) {
#if defined(__SSE2__)
        size_t done = 0;
        if ((reinterpret_cast<uintptr_t>(to) & 15) == 0) {
            const __m128i v = _mm_set1_epi8(static_cast<char>(value));
            for (; done + 16 <= length; done += 16)
                _mm_stream_si128(reinterpret_cast<__m128i *>(to + done), v);
            _mm_sfence();
        }
        std::memset(to + done, value, length - done);
#else
        std::memset(to, value, length);
#endif
    }

private:
    static constexpr size_t ring_size = 1024;

    void lock() {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed))
                __builtin_ia32_pause();
    }
    void unlock() {
        busy_.store(false, std::memory_order_release);
    }

    // Only the completer thread takes: it needs no lock, and its spin on an empty ring only
    // reads the tail and the pause (a spin that wrote a shared word would slow every
    // submission down).
    libusb_transfer *take() {
        if (!has_work())
            return nullptr;
        return ring_[head_++ % ring_size];
    }

    void run() {
        auto due = std::chrono::steady_clock::now();
        for (;;) {
            libusb_transfer *t = take();
            if (t == nullptr) {
                if (stop_.load(std::memory_order_acquire))
                    return;
                // Spin for a moment (a busy stream submits again within microseconds), then sleep.
                // The spin makes no system call: those are what a stand-in must not add.
                for (int spin = 0; spin < 4000 && !has_work() && !stop_.load(); ++spin)
                    __builtin_ia32_pause();
                const auto armed = ready_.arm();
                if (!has_work() && !stop_.load())
                    ready_.wait(armed, std::chrono::milliseconds(100));
                ready_.disarm();
                due = std::chrono::steady_clock::now();
                continue;
            }
            const bool cancelled = cancelling_.load(std::memory_order_acquire);
            if (rate_ > 0 && !cancelled) {
                due += std::chrono::nanoseconds(static_cast<int64_t>(t->length / rate_ * 1e9));
                std::this_thread::sleep_until(due);
            }
            t->status = cancelled ? LIBUSB_TRANSFER_CANCELLED : LIBUSB_TRANSFER_COMPLETED;
            t->actual_length = cancelled ? 0 : t->length;
            if (!cancelled && (t->endpoint & LIBUSB_ENDPOINT_IN) != 0)
                dma_fill(t->buffer, ++fill_, static_cast<size_t>(t->length));
            t->callback(t);
            completed_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    bool has_work() const {
        return !paused_.load(std::memory_order_acquire) && head_ != tail_.load(std::memory_order_acquire);
    }

    const double rate_;
    std::vector<libusb_transfer *> ring_;
    size_t head_ = 0;                         // completer thread only
    alignas(64) std::atomic<size_t> tail_{0}; // written under busy_
    std::atomic<bool> busy_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelling_{false};
    std::atomic<bool> paused_{false};
    std::atomic<uint64_t> completed_{0};
    uint8_t fill_ = 0; // completer thread only
    zq::wake_event ready_;
    std::thread thread_;
};

// Transfers that go straight back to the completer from their callback: what the completer
// costs by itself at a given pace, with no pipe behind it.
class null_consumer {
public:
    null_consumer(instant_completer &completer, uint8_t endpoint, int count, int length)
        : completer_(completer), outstanding_(count) {
        for (int i = 0; i < count; ++i) {
            libusb_transfer *t = libusb_alloc_transfer(0);
            buffers_.emplace_back(static_cast<size_t>(length));
            libusb_fill_bulk_transfer(t, nullptr, endpoint, buffers_.back().data(), length,
                                      &null_consumer::done, this, 0);
            transfers_.push_back(t);
        }
        for (libusb_transfer *t : transfers_)
            completer_.submit(t);
    }
    ~null_consumer() {
        stopping_.store(true);
        while (outstanding_.load() != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        for (libusb_transfer *t : transfers_)
            libusb_free_transfer(t);
    }

private:
    static void LIBUSB_CALL done(libusb_transfer *t) {
        auto *self = static_cast<null_consumer *>(t->user_data);
        if (self->stopping_.load())
            self->outstanding_.fetch_sub(1);
        else
            self->completer_.submit(t);
    }

    instant_completer &completer_;
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<libusb_transfer *> transfers_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> outstanding_;
};
