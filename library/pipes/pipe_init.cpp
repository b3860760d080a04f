// Setting a pipe up (pools, queues, worker) and taking it down.
#include <chrono>
#include <new>
#include <thread>

#include <libusb.h>

#include "library/pipes/pipe.h"
#include "library/session/log.h"

namespace zq {

void pipe::end_application_calls() {
    closing.store(true, std::memory_order_release);
    while (users.load(std::memory_order_acquire) > 0) {
        app_event.signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

pipe::~pipe() {
    // A read or write still waiting inside (ZQ_Close from another thread) ends now.
    end_application_calls();
    stop();
    // libusb may still own transfers after stop gave up waiting: wait for them, cancelling
    // again now and then.  Only if they never come back are the pools abandoned rather than
    // freed under libusb's feet.
    for (int pass = 0; in_flight.load(std::memory_order_acquire) > 0 && pass < 1000; ++pass) {
        if (pass % 100 == 0)
            for (auto &urb : urbs)
                libusb_cancel_transfer(urb->get());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (in_flight.load(std::memory_order_acquire) > 0) {
        log_message(2, "EP%X destroyed with URBs still owned by libusb\r\n", ep_addr);
        for (auto &urb : urbs)
            urb->abandon();
        for (auto &b : buffers)
            (void)b.release();
    }
}

bool pipe::init(libusb_device_handle *device, uint8_t endpoint, const ZQ_PIPE_PARAMS &block) {
    if (!create_pools(device, endpoint, block))
        return false;

    stopped.store(false, std::memory_order_release);
    start_worker();

    // An IN pipe returns once the worker has submitted every URB.  It cannot when it has fewer
    // buffers than URBs, so running out of empty buffers ends the wait too, as does the worker
    // ending.  Counting submissions (rather than watching q_urb empty) also ends it when
    // transfers complete as fast as they are submitted.
    if (is_in()) {
        while (submissions.load(std::memory_order_acquire) < block.urb_count && !q_lib.q->isEmpty() &&
               worker_running.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool pipe::create_pools(libusb_device_handle *device, uint8_t endpoint, const ZQ_PIPE_PARAMS &block) {
    ep_addr = endpoint;
    lock_transfers = block.unlocked == 0;
    log_message(3, "Create EP%X URB count:%d BUF count:%d BUF size:%d\r\n", endpoint, block.urb_count,
                block.buf_count, static_cast<int>(block.buf_size));
    buf_size = block.buf_size;

    q_lib.q = std::make_unique<buffer_queue>(block.buf_count + 1u);
    q_app.q = std::make_unique<buffer_queue>(block.buf_count + 1u);
    q_urb.q = std::make_unique<urb_queue>(block.urb_count + 1u);
    // q_err may receive every buffer (failed submissions and failed or cancelled sends), so
    // it is sized for the buffers, not for the URBs.
    q_err.q = std::make_unique<buffer_queue>(static_cast<uint32_t>(block.buf_count) + block.urb_count + 1u);
    if (!q_lib.q->valid() || !q_app.q->valid() || !q_urb.q->valid() || !q_err.q->valid()) {
        log_message(1, "Failed to create Q\r\n");
        return false;
    }

    // A transfer's length is a signed 32-bit count.
    if (buf_size > 0x7FFFFFFFu) {
        log_message(1, "Failed to associate buffer %d with Q\r\n", 0);
        return false;
    }
    buffers.reserve(block.buf_count);
    for (uint32_t i = 0; i < block.buf_count; ++i) {
        try {
            buffers.push_back(std::make_unique<user_buffer>(this, buf_size));
        } catch (const std::bad_alloc &) {
            log_message(1, "Failed to associate buffer %d with Q\r\n", static_cast<int>(i));
            return false;
        }
        buffer_queue &home = is_in() ? *q_lib.q : *q_app.q;
        if (!home.push(buffers.back().get())) {
            log_message(1, "Failed to associate buffer %d with Q\r\n", static_cast<int>(i));
            return false;
        }
    }

    urbs.reserve(block.urb_count);
    for (uint32_t i = 0; i < block.urb_count; ++i) {
        auto holder = std::make_unique<urb_holder>();
        libusb_transfer *t = holder->get();
        if (t == nullptr) {
            log_message(1, "Failed to create idle URB queue\r\n");
            return false;
        }
        libusb_fill_bulk_transfer(t, device, endpoint, nullptr, static_cast<int>(buf_size),
                                  is_in() ? &pipe::on_in_complete : &pipe::on_out_complete, nullptr, 0);
        if (!q_urb.q->push(t)) {
            log_message(1, "Failed to create idle URB queue\r\n");
            return false; // the holder frees the transfer
        }
        urbs.push_back(std::move(holder));
    }
    return true;
}

void pipe::start_worker() {
    if (worker.joinable())
        worker.join();
    worker_running.store(true, std::memory_order_release);
    if (is_in())
        worker = std::thread(&pipe::read_worker, this);
    else
        worker = std::thread(&pipe::write_worker, this);
}

} // namespace zq
