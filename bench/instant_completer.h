// A stand-in for libusb that completes every transfer at once (or at a paced rate), on a
// thread of its own as libusb's event thread would: the whole pipe path runs, only the bus is
// missing.  IN transfers come back full (the data is not written, as a device's DMA costs the
// host no CPU), OUT transfers come back sent.
//
// Submissions from any thread go into a small ring under a spin lock; the completer thread
// spins a little when the ring is empty and then sleeps until the next submission.  It also
// measures the CPU time it spends inside the pipe's completion callbacks.
#pragma once

#include <pthread.h>
#include <time.h>

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "library/pipes/transfer_port.h"
#include "library/pipes/wake_event.h"

class instant_completer final : public zq::transfer_port {
public:
    // bytes_per_second 0: as fast as the pipe takes them.
    explicit instant_completer(double bytes_per_second = 0) : rate_(bytes_per_second), ring_(ring_size) {
        thread_ = std::thread([this] { run(); });
    }
    ~instant_completer() override {
        stop_.store(true, std::memory_order_release);
        ready_.signal();
        thread_.join();
    }

    int submit(libusb_transfer *transfer) override {
        lock();
        ring_[tail_++ % ring_size] = transfer;
        unlock();
        ready_.signal();
        return 0;
    }
    // Everything still queued comes back cancelled (a stopping pipe cancels all it has).
    void cancel(libusb_transfer *) override {
        cancelling_.store(true, std::memory_order_release);
        ready_.signal();
    }
    int clear_halt(libusb_device_handle *, uint8_t) override { return 0; }

    // CPU time of the completer thread inside callbacks, and how many it ran.
    std::chrono::nanoseconds callback_cpu() const { return std::chrono::nanoseconds(callback_ns_.load()); }
    uint64_t completed() const { return completed_.load(); }

private:
    static constexpr size_t ring_size = 1024;

    void lock() {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() { busy_.store(false, std::memory_order_release); }

    libusb_transfer *take() {
        lock();
        libusb_transfer *t = head_ == tail_ ? nullptr : ring_[head_++ % ring_size];
        unlock();
        return t;
    }

    static int64_t thread_cpu_ns() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    void run() {
        auto due = std::chrono::steady_clock::now();
        for (;;) {
            libusb_transfer *t = take();
            if (t == nullptr) {
                if (stop_.load(std::memory_order_acquire))
                    return;
                // Spin for a moment (a busy stream submits again within microseconds), then sleep.
                const auto spin_end = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
                while (!has_work() && std::chrono::steady_clock::now() < spin_end && !stop_.load())
                    std::this_thread::yield();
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
            const int64_t before = thread_cpu_ns();
            t->callback(t);
            callback_ns_.fetch_add(thread_cpu_ns() - before, std::memory_order_relaxed);
            completed_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    bool has_work() {
        lock();
        const bool work = head_ != tail_;
        unlock();
        return work;
    }

    const double rate_;
    std::vector<libusb_transfer *> ring_;
    size_t head_ = 0, tail_ = 0; // guarded by busy_
    std::atomic<bool> busy_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancelling_{false};
    std::atomic<int64_t> callback_ns_{0};
    std::atomic<uint64_t> completed_{0};
    zq::wake_event ready_;
    std::thread thread_;
};
