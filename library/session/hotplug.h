// SPDX-License-Identifier: MIT
// Hotplug clients and announcements.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "include/zq312.h"
#include "library/session/client_threads.h"
#include "library/base/device_key.h"
#include "library/base/device_record.h"

namespace zq {

class session;

class hotplug {
public:
    explicit hotplug(session *owner) : session_(owner) {}

    // 1 when the client was added (and libusb notification runs) or removed, else 0.
    int32_t set_client(ZQ_HOTPLUG_CALLBACK callback, void *context, bool remove);
    bool has_clients();
    void clear_clients();

    // Announces a change to every client, each call on a thread of its own with its own copy.
    void notify_clients(device_key key, const device_record &record, bool arrived);
    // Announces one record to one client, if it is still registered.
    void announce(ZQ_HOTPLUG_CALLBACK callback, void *context, device_key key, const device_record &record,
                  bool arrived);
    // Waits for the client's announcements still running (not one on the calling thread).
    void wait_for_client(ZQ_HOTPLUG_CALLBACK callback);
    // Waits for every announcement still running.
    void join_announcements() { threads_.join_all(); }

private:
    session *session_;
    bool registered_ = false;
    std::mutex clients_lock_;
    std::map<ZQ_HOTPLUG_CALLBACK, void *> clients_;
    client_threads threads_;
};

} // namespace zq
