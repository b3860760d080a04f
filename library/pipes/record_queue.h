// SPDX-License-Identifier: MIT
// Bounded lock-free single-producer/single-consumer ring of records (raw pointers in this
// library).  A queue built with capacity N holds at most N - 1 records.  It never grows,
// blocks or overwrites; waiting for records is the owner's business.
//
// The read index is written only by the consumer, the write index only by the producer, and
// each sits on a cache line of its own so the two ends never share a line.  Each end also
// keeps, on its own line, the last value it saw of the other end's index: the producer only
// reads the read index again when the queue looks full, the consumer only reads the write
// index again when the queue looks empty, so in a steady stream each side touches the other
// side's line about once per lap instead of once per record.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace zq {

template <class T>
class alignas(64) record_queue {
    static_assert(std::is_trivially_copyable<T>::value, "records are copied as raw values");

public:
    // capacity must be at least 2.  Test valid() afterwards: the slots may fail to allocate.
    explicit record_queue(uint32_t capacity)
        : capacity_(capacity), records_(static_cast<T *>(std::malloc(sizeof(T) * capacity))) {}
    ~record_queue() { std::free(records_); }
    record_queue(const record_queue &) = delete;
    record_queue &operator=(const record_queue &) = delete;

    bool valid() const { return records_ != nullptr && capacity_ >= 2; }
    uint32_t capacity() const { return capacity_; }

    // Producer only.  False when full; nothing is stored then.
    bool push(T record) {
        const uint32_t write = write_index_.load(std::memory_order_relaxed);
        const uint32_t next = advance(write);
        if (next == read_seen_) {
            read_seen_ = read_index_.load(std::memory_order_acquire);
            if (next == read_seen_)
                return false;
        }
        records_[write] = record;
        write_index_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer only.  False when empty; `out` is left untouched then.
    bool pop(T &out) {
        const uint32_t read = read_index_.load(std::memory_order_relaxed);
        if (!readable(read))
            return false;
        out = records_[read];
        read_index_.store(advance(read), std::memory_order_release);
        return true;
    }

    // Consumer only: the oldest record, or null when empty.
    T *front() {
        const uint32_t read = read_index_.load(std::memory_order_relaxed);
        return readable(read) ? &records_[read] : nullptr;
    }

    // Consumer only, after front() returned non-null.
    void dropFront() {
        const uint32_t read = read_index_.load(std::memory_order_relaxed);
        read_index_.store(advance(read), std::memory_order_release);
    }

    bool isEmpty() const {
        return read_index_.load(std::memory_order_acquire) == write_index_.load(std::memory_order_acquire);
    }

    // Exact while neither end moves, a snapshot otherwise.
    size_t sizeEstimate() const {
        const int64_t difference = static_cast<int64_t>(write_index_.load(std::memory_order_acquire)) -
                                   static_cast<int64_t>(read_index_.load(std::memory_order_acquire));
        return static_cast<size_t>(difference < 0 ? difference + capacity_ : difference);
    }

private:
    uint32_t advance(uint32_t index) const {
        const uint32_t next = index + 1;
        return next == capacity_ ? 0 : next;
    }

    // Consumer side: whether the slot at `read` holds a record, looking at the producer's
    // index only when the remembered one says the queue is empty.
    bool readable(uint32_t read) {
        if (read != write_seen_)
            return true;
        write_seen_ = write_index_.load(std::memory_order_acquire);
        return read != write_seen_;
    }

    char leading_pad_[64] = {};
    const uint32_t capacity_;
    T *records_;
    // The consumer's line: its index and what it last saw of the producer's.
    alignas(64) std::atomic<uint32_t> read_index_{0};
    uint32_t write_seen_ = 0;
    // The producer's line: its index and what it last saw of the consumer's.
    alignas(64) std::atomic<uint32_t> write_index_{0};
    uint32_t read_seen_ = 0;
    char trailing_pad_[64 - 2 * sizeof(uint32_t)] = {};
};

static_assert(sizeof(record_queue<void *>) == 256, "one queue object spans four cache lines");

} // namespace zq
