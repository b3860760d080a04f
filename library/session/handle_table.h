// SPDX-License-Identifier: MIT
// The opened handles, and the one way every exported call reaches one.
//
// The application holds a handle value, never an object's address.  A value carries the slot
// its object sits in and a serial number that grows with every open, so a value is never used
// twice while the library is loaded: a value kept after its close never reaches an object
// opened later, and a value the library never gave out finds nothing.
//
// A call pins the object it found for as long as it uses it (handle_pins: no lock, and a write
// only to the calling thread's own line, so a reader and a writer thread on one handle share
// nothing but the slot, which both only read).  A close takes the value out of its slot first,
// so later lookups fail; then, once the caller has ended the calls that may be waiting inside
// the object, it waits until no thread pins it any more, and only then hands it over for
// destruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "include/zq312.h"
#include "library/session/handle_pins.h"

namespace zq {

template <class T>
class handle_table {
public:
    // Open handles at one time; an open beyond them fails.
    static constexpr uint32_t capacity = 256;

    handle_table() = default;
    ~handle_table() {
        for (slot &s : slots_)
            delete s.object;
    }
    handle_table(const handle_table &) = delete;
    handle_table &operator=(const handle_table &) = delete;

    // Takes `object` over and answers the value the application will hold; null when every
    // slot is taken.
    ZQ_HANDLE insert(std::unique_ptr<T> object) {
        // A serial, and so a value, is never given out twice.
        const uint64_t serial = serial_.fetch_add(1, std::memory_order_relaxed) + 1;
        for (uint32_t n = 0; n < capacity; ++n) {
            const auto i = static_cast<uint32_t>((serial + n) % capacity);
            slot &s = slots_[i];
            uint64_t expected = 0;
            const uint64_t value = make_value(i, serial);
            // Reserved with the closing bit set (no lookup matches it), filled, published.
            if (!s.value.compare_exchange_strong(expected, value | closing_bit, std::memory_order_acq_rel))
                continue;
            s.object = object.release();
            s.value.store(value, std::memory_order_release);
            return as_handle(value);
        }
        return nullptr;
    }

    // A call's hold on an object.  Empty when the value was not open.
    class pinned {
    public:
        pinned() = default;
        pinned(T *object, std::atomic<uint64_t> *pin) : object_(object), pin_(pin) {}
        pinned(pinned &&other) noexcept : object_(other.object_), pin_(other.pin_) {
            other.object_ = nullptr;
            other.pin_ = nullptr;
        }
        pinned &operator=(pinned &&other) = delete;
        pinned(const pinned &) = delete;
        pinned &operator=(const pinned &) = delete;
        ~pinned() { release(); }

        T *get() const { return object_; }
        T *operator->() const { return object_; }
        explicit operator bool() const { return object_ != nullptr; }
        // Lets go early: a close waiting for this call may go on.
        void release() {
            if (pin_ != nullptr)
                handle_pins::unpin(pin_);
            pin_ = nullptr;
            object_ = nullptr;
        }

    private:
        T *object_ = nullptr;
        std::atomic<uint64_t> *pin_ = nullptr;
    };

    // The open object behind `handle`, pinned; empty when there is none.
    pinned find(ZQ_HANDLE handle) {
        const uint64_t value = value_of(handle);
        if (value == 0)
            return {};
        slot &s = slots_[slot_of(value)];
        if (s.value.load(std::memory_order_acquire) != value)
            return {};
        std::atomic<uint64_t> *pin = pins_.pin(value);
        if (pin == nullptr)
            return {}; // calls nested deeper than a thread's pins: refused as not open
        // Look again now that the pin is visible: a close that took the value out before is
        // seen here, one after it sees the pin and waits for it.
        if (s.value.load(std::memory_order_seq_cst) != value) {
            handle_pins::unpin(pin);
            return {};
        }
        return pinned(s.object, pin);
    }

    // Step one of a close: takes `handle` out of its slot, so no later lookup finds it.  The
    // object, or null when the value is not open (or another close took it first).
    T *begin_remove(ZQ_HANDLE handle) {
        uint64_t value = value_of(handle);
        if (value == 0 || (value & closing_bit) != 0)
            return nullptr;
        slot &s = slots_[slot_of(value)];
        if (!s.value.compare_exchange_strong(value, value | closing_bit, std::memory_order_seq_cst))
            return nullptr;
        return s.object;
    }

    // Step two, once the calls that may wait inside the object were told to end: waits until
    // no other thread pins it, frees its slot and hands the object over.
    std::unique_ptr<T> finish_remove(ZQ_HANDLE handle) {
        const uint64_t value = value_of(handle);
        slot &s = slots_[slot_of(value)];
        if (value == 0 || s.value.load(std::memory_order_acquire) != (value | closing_bit))
            return nullptr;
        pins_.wait_until_unpinned(value);
        std::unique_ptr<T> owned(s.object);
        s.object = nullptr;
        s.value.store(0, std::memory_order_release);
        return owned;
    }

    // Calls f(handle, object) for every open object (not those whose close has begun).
    template <class F>
    void for_each_open(F f) const {
        for (const slot &s : slots_) {
            const uint64_t v = s.value.load(std::memory_order_acquire);
            if (v != 0 && (v & closing_bit) == 0)
                f(as_handle(v), s.object);
        }
    }

private:
    // Value layout: tag | serial << slot_bits | slot.  With 64-bit pointers the tag is a pattern
    // no user-space address has, so no pointer to some other object of the process is taken
    // for a handle either; with 32-bit pointers the serial wraps after 2^23 opens.
    static constexpr int slot_bits = 8;
    static_assert((1u << slot_bits) == capacity);
    static constexpr uint64_t closing_bit = uint64_t{1} << 63;

    struct alignas(64) slot {
        // 0 free, the value while open, value | closing_bit while reserved or closing.
        std::atomic<uint64_t> value{0};
        T *object = nullptr; // written before `value` is published
    };

    static uint64_t value_of(ZQ_HANDLE handle) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    }
    static ZQ_HANDLE as_handle(uint64_t value) {
        return reinterpret_cast<ZQ_HANDLE>(static_cast<uintptr_t>(value));
    }
    static uint32_t slot_of(uint64_t value) { return static_cast<uint32_t>(value & (capacity - 1)); }
    static uint64_t make_value(uint32_t slot, uint64_t serial) {
        if constexpr (sizeof(uintptr_t) == 8) {
            constexpr uint64_t tag = 0x5A31000000000000u;
            constexpr uint64_t serial_mask = (uint64_t{1} << (48 - slot_bits)) - 1;
            return tag | (serial & serial_mask) << slot_bits | slot;
        } else {
            // Never 0: the serial part is at least 1.
            return ((serial - 1) % ((uint64_t{1} << (31 - slot_bits)) - 1) + 1) << slot_bits | slot;
        }
    }

    slot slots_[capacity];
    std::atomic<uint64_t> serial_{0};
    handle_pins pins_;
};

} // namespace zq
