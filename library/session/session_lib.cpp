#include <libusb.h>

#include "library/session/log.h"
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

session_lib::~session_lib() { stop(); }

void session_lib::run_events() {
    while (!events_stopped_.load(std::memory_order_acquire)) {
        timeval tv{0, 200000};
        if (libusb_handle_events_timeout_completed(usb_context_, &tv, nullptr) != 0)
            break;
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
    if (event_thread_.joinable())
        event_thread_.join();
    log_message(3, "reset device list\r\n");
    libusb_exit(usb_context_);
    usb_context_ = nullptr;
}

} // namespace zq
