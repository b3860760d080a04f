// SPDX-License-Identifier: MIT
// A pipe moves data between the application and one bulk endpoint.  It owns a fixed pool of
// buffers and of libusb transfers (URBs), created once by init and recycled through four
// record queues:
//   q_lib  IN: empty buffers for the device to fill;  OUT: filled buffers waiting to be sent
//   q_app  IN: received buffers waiting to be read;    OUT: free buffers for writes
//   q_urb  idle URBs
//   q_err  buffers whose submission or transfer failed (OUT keeps its unsent data there)
//
// Threads: the application (read, write, flush, the exports) and the thread that handles
// libusb's events, which runs the completions.  There is no thread of the pipe's own: a
// completion hands its buffer over and submits its URB again at once with the next buffer;
// a read that frees a buffer, or a write that fills one, submits it itself when a URB is idle.
// A waiting reader or writer is woken only when it actually waits.
//
// Locking: `engine_lock` guards submissions, q_lib's consumer side, q_urb, q_err and the
// producer side of q_app.  Completions take it for every transfer; the application side takes
// it only when URBs sit idle, once per batch of buffers it hands over.  It pops q_app and
// pushes q_lib without it (one reader, or one writer, at a time: the transfer lock, unless
// the pipe is unlocked).
//
// Who is inside: an application read or write holds the transfer lock, or on an unlocked pipe
// marks itself inside (a flag only it writes).
// Flush, unsent-data and stop take the pipe exclusively: they raise `exclusive_`, which ends
// the call inside (it returns ZQ_ABORTED) and holds new calls at the door, and wait until the
// call has left.  A close does the same for good.  What keeps the pipe itself alive while a
// call uses it is the pin the call holds on its handle: the close waits for that.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "include/zq312.h"
#include "library/pipes/byte_tally.h"
#include "library/pipes/engine_mutex.h"
#include "library/pipes/pool_memory.h"
#include "library/pipes/record_queue.h"
#include "library/pipes/urb_holder.h"
#include "library/pipes/user_buffer.h"
#include "library/pipes/wake_event.h"

struct libusb_device_handle;
struct libusb_transfer;

namespace zq {

class pipe {
public:
    pipe() = default;
    // Ends application calls, stops the transfers, and keeps the pools alive until libusb has
    // returned every transfer it still owns.
    virtual ~pipe();
    pipe(const pipe &) = delete;
    pipe &operator=(const pipe &) = delete;

    // Sets a new pipe up on `endpoint` and starts it; an IN pipe has its URBs in flight when
    // this returns.
    bool init(libusb_device_handle *device, uint8_t endpoint, const ZQ_PIPE_PARAMS &block);

    // How the pipe hands its transfers to the bus: libusb_submit_transfer,
    // libusb_cancel_transfer and libusb_clear_halt.  Completions come back through the
    // transfer's callback on the thread that handles libusb's events, never from inside a
    // submission or a cancellation.  A class that hands them elsewhere stops its transfers in
    // its own destructor.
    virtual int submit_transfer(libusb_transfer *transfer);
    // Asks for an early completion (status cancelled); a transfer not in flight is left alone.
    virtual void cancel_transfer(libusb_transfer *transfer);
    // Clears a stalled endpoint's halt; 0 or a libusb error code.
    virtual int clear_endpoint_halt(libusb_device_handle *device, uint8_t endpoint);

    // An application read or write is inside the pipe for as long as this object lives: it
    // holds the transfer lock (when lock_transfers is set) or marks itself inside.  Not entered: the pipe
    // is closed (the call reports ZQ_ABORTED).
    class application_call {
    public:
        explicit application_call(pipe &p);
        ~application_call();
        application_call(const application_call &) = delete;
        application_call &operator=(const application_call &) = delete;
        bool entered() const { return entered_; }

    private:
        pipe &p_;
        bool entered_ = false;
    };

    // Inside an application_call.
    ZQ_STATUS read(void *destination, uint32_t length, uint32_t *transferred, uint32_t timeout_ms,
                   uint8_t end_on_short);
    ZQ_STATUS write(const void *source, uint32_t length, uint32_t *transferred, uint32_t timeout_ms);

    // Stops the transfers (an OUT pipe first sends what it holds, giving up after a second
    // without progress); reads then deliver what was received and report ZQ_ABORTED, writes
    // are refused with ZQ_ABORTED.  Ends the application calls waiting inside.
    void stop();
    // For closing: ends the application calls inside (they return ZQ_ABORTED), waits until no
    // call or flush uses the pipe any more, and refuses every later one.  Calls that found the
    // handle before its close began are held off by their pin, not by this.
    void end_application_calls();
    // Ends calls waiting inside (ZQ_ABORTED), stops the transfers, recovers from a failure
    // (clears a stalled endpoint's halt) and restarts the pipe.  IN: received data is
    // discarded.  OUT: nothing accepted is discarded; unsent data goes out first after the
    // restart.  ZQ_ABORTED when a close cut it short.
    ZQ_STATUS flush();
    // OUT: stops the pipe and reports (null destination) or hands back the data accepted and
    // not sent, in the order written.  A destination smaller than that data gets nothing:
    // the length reports the size needed and ZQ_BAD_ARGUMENT comes back.  ZQ_IO_FAILED for
    // an IN pipe or one without endpoint, or without a length.
    ZQ_STATUS get_unsent(void *destination, uint32_t *length);
    void dump_status();

    uint8_t get_ep_addr() const { return ep_addr; }
    bool is_in() const { return (ep_addr & 0x80) != 0; }
    int64_t queued() const { return is_in() ? bytes.received_unread() : bytes.written_unsent(); }
    // ZQ_SUCCESS, or the status that names the pipe's first failure (ZQ_DEVICE_GONE, ZQ_STALLED...).
    ZQ_STATUS failure_status() const { return failure.load(std::memory_order_acquire); }
    bool is_stopped() const { return !running.load(std::memory_order_acquire); }
    uint32_t buffer_size() const { return buf_size; }

    std::mutex transfer_lock;
    std::atomic<uint32_t> timeout_ms{1000};
    bool lock_transfers = true;

private:
    using buffer_queue = record_queue<user_buffer *>;
    using urb_queue = record_queue<libusb_transfer *>;

    bool create_pools(libusb_device_handle *device, uint8_t endpoint, const ZQ_PIPE_PARAMS &block);

    // Completions (the event thread).
    static void on_complete(libusb_transfer *transfer);
    void complete_in(libusb_transfer *transfer, user_buffer *ub);
    void complete_out(libusb_transfer *transfer, user_buffer *ub);

    // Submission; *_locked with engine_lock held.
    bool can_submit_locked() const;
    void submit_locked(libusb_transfer *urb, user_buffer *ub);
    void park_locked(libusb_transfer *urb);
    void recycle_locked(libusb_transfer *urb);
    void pump_locked();
    // After the application side pushed into q_lib: submits itself when URBs sit idle (else
    // the completions, which submit whatever is ready, are enough).
    void submit_to_idle_urbs();
    // The application side hands a buffer to the device side (IN: emptied, OUT: filled).  It
    // looks at the submissions once per batch of buffers, and in finish_hand_over, which a
    // call runs before it waits and before it returns: nothing handed over stays unsubmitted
    // while the device side is idle.
    void hand_over(user_buffer *ub);
    void finish_hand_over();
    // Records the pipe's first failure, from a transfer that ended with `transfer_status`, and
    // logs it once.
    void fail_locked(int transfer_status);
    // A failed pipe's reader waits for the transfers still in flight before it reports the
    // failure (their data comes first): it cancels them so that they come back soon.
    void cancel_in_flight();

    // Stopping, flushing, unsent data.
    void stop_transfers(bool drain_first);
    void drain();
    void halt();
    bool wait_for_transfers(int64_t limit_ms);
    void clear_failure();
    void discard_received();
    void order_unsent_locked();
    uint32_t unsent_bytes_locked();

    // The reader's current buffer goes back to the device side.
    void return_reader_buffer();
    // How much a waiting reader or writer waits for before it wants to be woken.
    uint64_t batch_for(uint32_t remaining) const;
    // The application side waits for `ready`: it spins a little first when its last wait was
    // short (a fast stream), then sleeps on app_event until `ready`, a wake-up or `limit`.
    template <class Ready, class Limit>
    void wait_for_application(Ready ready, const Limit &limit);
    bool call_aborted() const { return exclusive_.load(std::memory_order_acquire); }

    // Application calls and exclusive users.
    bool enter_call();
    void leave_call();
    // False when the pipe is closed (nothing was taken then).
    bool begin_exclusive();
    void end_exclusive();
    void wait_until_no_call_inside();
    // Transfers submitted and not yet back.
    int64_t in_flight() const {
        const uint64_t back = completions.load(std::memory_order_acquire);
        return static_cast<int64_t>(submitted.load(std::memory_order_acquire) - back);
    }

    // Set up by init.
    uint8_t ep_addr = 0;
    uint32_t buf_size = 0;
    int urb_count = 0;
    libusb_device_handle *device_ = nullptr;
    pool_memory memory_;
    std::vector<user_buffer> buffers;
    std::vector<std::unique_ptr<urb_holder>> urbs;
    std::unique_ptr<buffer_queue> q_lib, q_app, q_err;
    std::unique_ptr<urb_queue> q_urb;
    std::vector<user_buffer *> scratch_; // room for every buffer: ordering unsent data

    engine_mutex engine_lock;
    std::atomic<bool> running{false}; // transfers are submitted; changed under engine_lock
    // Transfers submitted and transfers that came back, ever; each changed only under
    // engine_lock, and in a stream both by the completions alone.
    std::atomic<uint64_t> submitted{0};
    std::atomic<uint64_t> completions{0};
    std::atomic<ZQ_STATUS> failure{ZQ_SUCCESS}; // the status naming the first failure
    // IN: a transfer failed (error, stall, overflow, device gone), so data of a later one would
    // follow a gap: it is dropped.  A refused submission or a cancellation leaves no gap: the
    // transfers that complete after it carry the stream on.  Under engine_lock.
    bool data_gap = false;
    byte_tally bytes;
    wake_event app_event; // a reader or writer waits: data, free buffers, failure, abort
    // What a waiting reader or writer waits for: IN, bytes received and unread; OUT, free
    // buffers.  Completions wake it once that much is there (or a failure or short transfer
    // comes), so a stream wakes it once per batch instead of once per transfer.
    std::atomic<uint64_t> app_wants{0};
    wake_event transfer_event; // stop waits: a transfer came back

    // An unlocked pipe's read or write is inside (written by that call only).
    alignas(64) std::atomic<bool> app_inside_{false};
    // An exclusive user holds the pipe (or the pipe is closed): calls inside end, new ones wait.
    alignas(64) std::atomic<bool> exclusive_{false};
    std::atomic<bool> closing_{false}; // a close has begun: a flush under way winds down
    std::atomic<bool> closed_{false};  // the close took the pipe for good
    std::mutex exclusive_lock_;        // one exclusive user at a time
    wake_event exclusive_over_;        // calls held at the door wait for the exclusive user

    // Application side.
    bool spin_before_sleep = false; // the last wait ended within a few tens of microseconds
    uint64_t next_sequence = 0;     // OUT: numbers the filled buffers
    uint32_t handed_over_ = 0;      // buffers handed over since submissions were last looked at
    user_buffer *read_buf = nullptr;
    uint8_t *read_pos = nullptr;
    uint32_t read_left = 0;
};

} // namespace zq
