// SPDX-License-Identifier: MIT
// Hotplug clients: registration with libusb and announcements of the listed devices.
#include <libusb.h>

#include "library/session/device_cache.h"
#include "library/session/session.h"

namespace zq {

int session::hotplug_event_trampoline(libusb_context *, libusb_device *device, libusb_hotplug_event event,
                                      void *user_data) {
    auto *self = static_cast<session *>(user_data);
    const device_key key = key_of(device);
    if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
        self->device_cache_->add_arrival(key);
    else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT)
        self->device_cache_->departure(key);
    return 0;
}

int32_t hotplug::set_client(ZQ_HOTPLUG_CALLBACK callback, void *context, bool remove) {
    if (callback == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(clients_lock_);
    auto it = clients_.find(callback);
    if (it != clients_.end()) {
        if (!remove)
            return 0;
        clients_.erase(it);
        return 1;
    }
    if (remove)
        return 0;
    if (!registered_) {
        libusb_context *ctx = session_->usb_context();
        int handle = 0;
        const bool ok = ctx != nullptr && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0 &&
                        libusb_hotplug_register_callback(
                            ctx,
                            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                              LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                            static_cast<libusb_hotplug_flag>(0), LIBUSB_HOTPLUG_MATCH_ANY,
                            LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                            &session::hotplug_event_trampoline, session_, &handle) == LIBUSB_SUCCESS;
        // A client that will never be called is not kept: it would only stop the polling refresh.
        if (!ok)
            return 0;
        session_->lib_.hotplug_handle = handle;
        registered_ = true;
    }
    clients_.emplace(callback, context);
    return 1;
}

int32_t session::register_hotplug_callback(ZQ_HOTPLUG_CALLBACK callback, void *context, bool remove) {
    const int32_t result = notifier_.set_client(callback, context, remove);
    // After a removal the application may free the context: no announcement of the client
    // runs any more once this returns (unless the call comes from one of them).
    if (result == 1 && remove)
        notifier_.wait_for_client(callback);
    if (result == 1 && !remove) {
        std::lock_guard<std::mutex> guard(lists_lock_);
        for (const auto &[key, record] : devices_)
            if (record->info.open_handle == nullptr)
                notifier_.announce(callback, context, key, *record, true);
    }
    return result;
}

} // namespace zq
