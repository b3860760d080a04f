// SPDX-License-Identifier: MIT
// Pins: how a call tells a closer that it is still using a handle, without a lock and without
// writing to any line another thread writes.
//
// Every thread that ever pinned a value has a pin record, a cache line of its own, in a list
// the closer reads.  A thread that ends gives its record back for the next thread to take, so
// the list grows to the largest number of threads that called at one time.  A call writes only
// its own record; a closer reads every record.
//
// The pin must be visible before the call looks at the handle again.  Where the kernel offers
// it (membarrier), the closer pays for that ordering instead of every call: it makes every
// other running thread of the process pass a full barrier before it reads the records, so a
// pin is a plain store.  Elsewhere a pin is a sequentially consistent store.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace zq {

class pin_records;

class handle_pins {
public:
    handle_pins();
    ~handle_pins();
    handle_pins(const handle_pins &) = delete;
    handle_pins &operator=(const handle_pins &) = delete;

    // A free pin of the calling thread, holding `value` and visible to every thread before
    // any later load of the caller: look again at what the value stands for after this, and
    // a closer that took it away before the pin was visible is seen; one after it sees the
    // pin.  Null when the thread's calls are nested deeper than its record holds.
    std::atomic<uint64_t> *pin(uint64_t value) {
        std::atomic<uint64_t> *free = free_pin();
        if (free == nullptr)
            return nullptr;
        if (asymmetric_) {
            free->store(value, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst); // the closer's barrier does the rest
        } else {
            free->store(value, std::memory_order_seq_cst);
        }
        return free;
    }
    static void unpin(std::atomic<uint64_t> *pin) { pin->store(0, std::memory_order_release); }

    // Waits until no thread but the caller pins `value`.  Call it after the value was taken
    // away (with a sequentially consistent store), so no new pin of it can last.
    void wait_until_unpinned(uint64_t value);

private:
    // A free pin of the calling thread's record, or null.
    std::atomic<uint64_t> *free_pin();

    std::shared_ptr<pin_records> records_;
    bool asymmetric_ = false; // the closers' barrier orders the pins
};

} // namespace zq
