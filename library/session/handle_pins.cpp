// SPDX-License-Identifier: MIT
#include "library/session/handle_pins.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zq {

class pin_records {
public:
    // Calls of one thread nested inside each other (a callback that calls the library from
    // inside a library call of the same thread) each take a pin of their own.
    static constexpr int pins_per_record = 6;

    struct alignas(64) record {
        std::atomic<uint64_t> pins[pins_per_record] = {};
        std::atomic<bool> taken{false};
        record *next = nullptr; // set before the record is published, then never changed
    };

    pin_records() = default;
    ~pin_records() {
        record *r = head_.load(std::memory_order_acquire);
        while (r != nullptr) {
            record *next = r->next;
            delete r;
            r = next;
        }
    }
    pin_records(const pin_records &) = delete;
    pin_records &operator=(const pin_records &) = delete;

    // A record for the calling thread: a free one, else a new one.
    record *take() {
        for (record *r = head_.load(std::memory_order_acquire); r != nullptr; r = r->next) {
            bool expected = false;
            if (!r->taken.load(std::memory_order_relaxed) &&
                r->taken.compare_exchange_strong(expected, true, std::memory_order_acquire))
                return r;
        }
        auto *r = new record;
        r->taken.store(true, std::memory_order_relaxed);
        r->next = head_.load(std::memory_order_relaxed);
        while (
            !head_.compare_exchange_weak(r->next, r, std::memory_order_release, std::memory_order_relaxed)) {
        }
        return r;
    }

    static void give_back(record *r) { r->taken.store(false, std::memory_order_release); }

    bool pinned_by_others(uint64_t value, const record *own) const {
        for (const record *r = head_.load(std::memory_order_acquire); r != nullptr; r = r->next) {
            if (r == own)
                continue;
            for (const auto &pin : r->pins)
                if (pin.load(std::memory_order_seq_cst) == value)
                    return true;
        }
        return false;
    }

private:
    std::atomic<record *> head_{nullptr};
};

namespace {

// The calling thread's record in one list of records (in practice the session's).  It keeps a
// share of the list, so neither a list destroyed first nor a thread ending first leaves the
// other holding a dangling record.
class thread_record {
public:
    ~thread_record() { drop(); }

    pin_records::record *in(const std::shared_ptr<pin_records> &records) {
        if (records_.get() != records.get()) {
            drop();
            records_ = records;
            record_ = records->take();
        }
        return record_;
    }

private:
    void drop() {
        if (record_ != nullptr)
            pin_records::give_back(record_);
        record_ = nullptr;
        records_.reset();
    }

    std::shared_ptr<pin_records> records_;
    pin_records::record *record_ = nullptr;
};

thread_local thread_record this_thread;

} // namespace

namespace {

// Whether this process may make its other threads pass a full barrier (registered once).
bool heavy_barrier_available() {
    static const bool available = [] {
        const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
            return false;
        return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return available;
}

// Every running thread of the process passes a full barrier before this returns.
bool heavy_barrier() {
    return syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

} // namespace

handle_pins::handle_pins()
    : records_(std::make_shared<pin_records>()), asymmetric_(heavy_barrier_available()) {}

handle_pins::~handle_pins() = default;

std::atomic<uint64_t> *handle_pins::free_pin() {
    pin_records::record *own = this_thread.in(records_);
    for (auto &pin : own->pins)
        if (pin.load(std::memory_order_relaxed) == 0)
            return &pin;
    return nullptr;
}

void handle_pins::wait_until_unpinned(uint64_t value) {
    const pin_records::record *own = this_thread.in(records_);
    // A pin still in some CPU's store buffer becomes visible here.  Should the barrier ever
    // fail after it was registered, a pin may still be on its way: store buffers drain within
    // microseconds, so a pause far longer than that stands in for it.
    if (asymmetric_ && !heavy_barrier())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Calls that pinned the value before it was taken away finish, or return early because the
    // closer ended them; a short sleep each round keeps a slow one from costing a CPU.
    auto pause = std::chrono::microseconds(20);
    while (records_->pinned_by_others(value, own)) {
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(2))
            pause *= 2;
    }
}

} // namespace zq
