// SPDX-License-Identifier: MIT
// Setting a pipe up (pools, queues, first submissions) and taking it down.
#include <chrono>
#include <thread>

#include <libusb.h>

#include "library/pipes/pipe.h"
#include "library/base/log.h"

namespace zq {
namespace {

void LIBUSB_CALL ignore_completion(libusb_transfer *) {}

} // namespace

int pipe::submit_transfer(libusb_transfer *transfer) {
    return libusb_submit_transfer(transfer);
}

void pipe::cancel_transfer(libusb_transfer *transfer) {
    (void)libusb_cancel_transfer(transfer);
}

int pipe::clear_endpoint_halt(libusb_device_handle *device, uint8_t endpoint) {
    return libusb_clear_halt(device, endpoint);
}

pipe::~pipe() {
    end_application_calls();
    stop_transfers(true);
    // A completion that brought in_flight() to zero may still be inside engine_lock; once the
    // lock has been taken here it has left the pipe for good.
    const auto last_completion_out = [this] { const std::lock_guard<engine_mutex> guard(engine_lock); };
    if (in_flight() == 0) {
        last_completion_out();
        return;
    }
    // libusb still owns transfers after the stop gave up waiting: wait longer, cancelling
    // again now and then.  Only if they never come back are the pools abandoned rather than
    // freed under libusb's feet.
    for (int round = 0; round < 10 && in_flight() > 0; ++round) {
        for (auto &urb : urbs)
            cancel_transfer(urb->get());
        wait_for_transfers(1000);
    }
    last_completion_out();
    if (in_flight() > 0) {
        log_message(2, "EP%X destroyed with URBs still owned by libusb\r\n", ep_addr);
        // Their completions, should they ever come, find no pipe and leave the memory alone.
        for (auto &urb : urbs) {
            urb->get()->callback = &ignore_completion;
            urb->abandon();
        }
        memory_.release(true);
    }
}

bool pipe::init(libusb_device_handle *device, uint8_t endpoint, const ZQ_PIPE_PARAMS &block) {
    if (q_urb) {
        log_message(1, "Failed to create Q\r\n");
        return false; // a pipe is set up once
    }
    device_ = device;
    if (!create_pools(device, endpoint, block))
        return false;
    // A stall an earlier user left on the endpoint (its halt lasts until the host clears it)
    // would fail the first transfer: start clean.  A failure here shows at the first transfer.
    (void)clear_endpoint_halt(device, endpoint);
    const std::lock_guard<engine_mutex> guard(engine_lock);
    running.store(true, std::memory_order_release);
    // IN: every URB goes out now with an empty buffer (fewer when there are fewer buffers).
    pump_locked();
    return true;
}

bool pipe::create_pools(libusb_device_handle *device, uint8_t endpoint, const ZQ_PIPE_PARAMS &block) {
    ep_addr = endpoint;
    lock_transfers = block.unlocked == 0;
    log_message(3, "Create EP%X URB count:%d BUF count:%d BUF size:%d\r\n", endpoint, block.urb_count,
                block.buf_count, static_cast<int>(block.buf_size));
    buf_size = block.buf_size;
    urb_count = block.urb_count;

    q_lib = std::make_unique<buffer_queue>(block.buf_count + 1u);
    q_app = std::make_unique<buffer_queue>(block.buf_count + 1u);
    q_urb = std::make_unique<urb_queue>(block.urb_count + 1u);
    // q_err may receive every buffer (failed submissions, failed or cancelled sends).
    q_err = std::make_unique<buffer_queue>(block.buf_count + 1u);
    if (!q_lib->valid() || !q_app->valid() || !q_urb->valid() || !q_err->valid()) {
        log_message(1, "Failed to create Q\r\n");
        return false;
    }

    // A transfer's length is a signed 32-bit count.
    if (buf_size > 0x7FFFFFFFu || !memory_.reserve(block.buf_count, buf_size)) {
        log_message(1, "Failed to associate buffer %d with Q\r\n", 0);
        return false;
    }
    buffers.resize(block.buf_count);
    scratch_.reserve(block.buf_count);
    for (uint32_t i = 0; i < block.buf_count; ++i) {
        user_buffer &b = buffers[i];
        b.data = memory_.buffer(i);
        b.pp = this;
        buffer_queue &home = is_in() ? *q_lib : *q_app;
        if (!home.push(&b)) {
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
                                  &pipe::on_complete, nullptr, 0);
        if (!q_urb->push(t)) {
            log_message(1, "Failed to create idle URB queue\r\n");
            return false; // the holder frees the transfer
        }
        urbs.push_back(std::move(holder));
    }
    return true;
}

} // namespace zq
