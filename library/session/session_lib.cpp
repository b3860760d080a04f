// SPDX-License-Identifier: MIT
#include <libusb.h>
#include <pthread.h>

#include <chrono>

#include "library/base/log.h"
#include "library/session/session.h"

namespace zq {

session_lib::session_lib() {
    if (libusb_init(&usb_context_) != 0) {
        usb_context_ = nullptr;
        log_message(1, "Failed to init libusb\r\n");
        return;
    }
    log_message(3, "Start event thread\r\n");
    events_stopped_.store(false, std::memory_order_release);
    event_thread_ = std::thread([this] { run_events(); });
}

session_lib::~session_lib() {
    stop();
}

void session_lib::run_events() {
    pthread_setname_np(pthread_self(), "zq312-events");
    int last_failure = 0;
    while (!events_stopped_.load(std::memory_order_acquire)) {
        timeval tv{0, 200000};
        const int r = libusb_handle_events_timeout_completed(usb_context_, &tv, nullptr);
        // Only stop() ends this loop.  A signal delivered to this thread interrupts the wait
        // (LIBUSB_ERROR_INTERRUPTED), and a device that leaves in the middle of a reap fails
        // one round: every later completion, notification and hotplug event still needs this
        // thread, and closing a handle waits for it.
        if (r == 0 || r == LIBUSB_ERROR_INTERRUPTED) {
            last_failure = 0;
            continue;
        }
        if (r != last_failure)
            log_message(2, "Event handling failed: %s\r\n", libusb_error_name(r));
        last_failure = r;
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a lasting failure must not spin
    }
}

void session_lib::stop() {
    if (usb_context_ == nullptr)
        return;
    if (hotplug_handle != 0) {
        libusb_hotplug_deregister_callback(usb_context_, hotplug_handle);
        hotplug_handle = 0;
    }
    log_message(3, "stop event thread\r\n");
    events_stopped_.store(true, std::memory_order_release);
    // Wakes the event thread at once instead of letting its wait run out: an interruption
    // requested before it waits again ends that wait too.
    libusb_interrupt_event_handler(usb_context_);
    if (event_thread_.joinable())
        event_thread_.join();
    log_message(3, "reset device list\r\n");
    libusb_exit(usb_context_);
    usb_context_ = nullptr;
}

} // namespace zq
