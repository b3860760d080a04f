// SPDX-License-Identifier: MIT
// The bytes a pipe holds for the application, kept as two running totals: one moved by the
// application side (bytes read; bytes written), one by the transfer side (bytes received;
// bytes sent or handed back unsent).  Each total has a single writer at a time and a cache
// line of its own, so a stream moving buffers between the two sides never bounces one
// counter between them.  The difference is a snapshot.
#pragma once

#include <atomic>
#include <cstdint>

namespace zq {

class byte_tally {
public:
    // Application side: the reader or writer, or an exclusive user while they are kept out.
    void add_app(int64_t n) {
        app_.store(app_.load(std::memory_order_relaxed) + n, std::memory_order_release);
    }
    // Transfer side: under the pipe's engine lock.
    void add_usb(int64_t n) {
        usb_.store(usb_.load(std::memory_order_relaxed) + n, std::memory_order_release);
    }

    // IN: received and not yet read.  The read total never passes the received one, so it is
    // read first.
    int64_t received_unread() const {
        const int64_t read = app_.load(std::memory_order_acquire);
        return usb_.load(std::memory_order_acquire) - read;
    }
    // OUT: written and not yet sent (or handed back).
    int64_t written_unsent() const {
        const int64_t gone = usb_.load(std::memory_order_acquire);
        return app_.load(std::memory_order_acquire) - gone;
    }

private:
    alignas(64) std::atomic<int64_t> app_{0};
    alignas(64) std::atomic<int64_t> usb_{0};
};

} // namespace zq
