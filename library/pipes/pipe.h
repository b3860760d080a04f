// A pipe moves data between the application and one bulk endpoint.  It owns a fixed pool of
// buffers and of libusb transfers (URBs), created once by init and recycled through four
// record queues:
//   q_lib  IN: empty buffers for the device to fill;  OUT: filled buffers waiting to be sent
//   q_app  IN: received buffers waiting to be read;    OUT: free buffers for writes
//   q_urb  idle URBs
//   q_err  buffers whose submission or transfer failed (OUT keeps its unsent data there)
// Threads: the application (read, write, the exports), the pipe's worker (pairs a buffer with
// an idle URB and submits it) and the session's event thread (completions).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "include/zq312.h"
#include "library/pipes/record_queue.h"
#include "library/pipes/urb_holder.h"
#include "library/pipes/user_buffer.h"
#include "library/session/auto_reset_event.h"

struct libusb_device_handle;
struct libusb_transfer;

namespace zq {

class pipe {
public:
    pipe() = default;
    // Stops the pipe if its owner has not, and keeps everything alive until libusb has
    // returned every transfer it still owns.
    virtual ~pipe();
    pipe(const pipe &) = delete;
    pipe &operator=(const pipe &) = delete;

    bool init(libusb_device_handle *device, uint8_t endpoint, const ZQ_PIPE_PARAMS &block);

    ZQ_STATUS read(void *destination, uint32_t length, uint32_t *transferred, uint32_t timeout_ms,
                   uint8_t end_on_short);
    ZQ_STATUS write(const void *source, uint32_t length, uint32_t *transferred, uint32_t timeout_ms);

    void stop();
    // Ends a read or write waiting inside the pipe (it returns ZQ_ABORTED) and waits until no
    // application call uses the pipe any more.  For closing: later calls are aborted too.
    void end_application_calls();
    void flush();
    bool get_unsent(void *destination, uint32_t *length);
    void dump_status();

    uint8_t get_ep_addr() const { return ep_addr; }
    bool is_in() const { return (ep_addr & 0x80) != 0; }
    int64_t queued() const { return queued_bytes.load(std::memory_order_acquire); }
    uint8_t transfer_status() const { return status.load(std::memory_order_acquire); }
    bool is_stopped() const { return stopped.load(std::memory_order_acquire); }
    uint32_t buffer_size() const { return buf_size; }

    std::mutex transfer_lock;
    std::atomic<uint32_t> timeout_ms{1000};
    bool lock_transfers = true;

    // Held by an application call for as long as it uses the pipe, transfer_lock included:
    // the destructor wakes such a call (it ends with ZQ_ABORTED) and waits for it to leave.
    class user_scope {
    public:
        explicit user_scope(pipe &p) : p_(p) { p_.users.fetch_add(1, std::memory_order_acq_rel); }
        ~user_scope() { p_.users.fetch_sub(1, std::memory_order_acq_rel); }
        user_scope(const user_scope &) = delete;
        user_scope &operator=(const user_scope &) = delete;

    private:
        pipe &p_;
    };

private:
    // Lets the copy-path benchmark move buffers between the queues in place of USB.
    friend struct pipe_bench_access;

    using buffer_queue = record_queue<user_buffer *>;
    using urb_queue = record_queue<libusb_transfer *>;

    // Pushes that may come from two threads at once go through these.
    struct buffer_channel {
        std::unique_ptr<buffer_queue> q;
        std::mutex push_lock;
        void push(user_buffer *b) {
            std::lock_guard<std::mutex> guard(push_lock);
            q->push(b);
        }
    };
    struct urb_channel {
        std::unique_ptr<urb_queue> q;
        std::mutex push_lock;
        void push(libusb_transfer *t) {
            std::lock_guard<std::mutex> guard(push_lock);
            q->push(t);
        }
    };

    static void on_in_complete(libusb_transfer *transfer);
    static void on_out_complete(libusb_transfer *transfer);
    void complete_in(libusb_transfer *transfer, user_buffer *ub);
    void complete_out(libusb_transfer *transfer, user_buffer *ub);
    // A cancellation this pipe asked for: not a failure of the pipe while it is running.
    void note_own_cancellation();
    void transfer_returned();

    // Queues, buffers and URBs; the pipe stays stopped.
    bool create_pools(libusb_device_handle *device, uint8_t endpoint, const ZQ_PIPE_PARAMS &block);
    void start_worker();
    void read_worker();
    void write_worker();
    bool wait_for_buffer();
    bool wait_for_urb();
    bool submit(libusb_transfer *urb, user_buffer *ub, int length);
    void drain();
    void cancel_and_wait();
    void discard_all_to(buffer_channel &from, buffer_channel &to, bool count_discarded);
    void return_reader_buffer();

    uint8_t failure_status_or_zero() const { return status.load(std::memory_order_acquire); }

    std::atomic<uint8_t> status{0};
    uint32_t buf_size = 0;
    std::vector<std::unique_ptr<urb_holder>> urbs;
    buffer_channel q_err, q_lib, q_app;
    urb_channel q_urb;
    std::vector<std::unique_ptr<user_buffer>> buffers;
    std::atomic<bool> stopped{true};
    std::atomic<bool> closing{false};
    std::atomic<int> users{0};
    auto_reset_event lib_event, app_event, urb_event;
    std::thread worker;
    std::atomic<bool> worker_running{false};
    uint8_t ep_addr = 0;
    std::atomic<int64_t> queued_bytes{0};
    uint64_t next_sequence = 0; // OUT: numbers the filled buffers, writer side only
    user_buffer *read_buf = nullptr;
    uint8_t *read_pos = nullptr;
    uint32_t read_left = 0;

    // Transfers submitted and not yet returned by libusb; successful submissions in all.
    std::atomic<int> in_flight{0};
    std::atomic<uint64_t> submissions{0};
    // Guards the decision whether a cancellation marks the pipe as failed.
    std::mutex cancel_lock;
    bool status_from_own_cancel = false;
};

} // namespace zq
