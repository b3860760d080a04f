// SPDX-License-Identifier: MIT
#include "library/session/hotplug.h"

#include <memory>

#include "library/base/log.h"

namespace zq {

bool hotplug::has_clients() {
    std::lock_guard<std::mutex> guard(clients_lock_);
    return !clients_.empty();
}

void hotplug::clear_clients() {
    std::lock_guard<std::mutex> guard(clients_lock_);
    clients_.clear();
}

// The thread starts under the clients' lock, and only for a client still registered: once a
// removal has taken the client out, no announcement of it starts any more.
void hotplug::announce(ZQ_HOTPLUG_CALLBACK callback, void *context, device_key key,
                       const device_record &record, bool arrived) {
    auto copy = std::make_shared<device_record>(record);
    std::lock_guard<std::mutex> guard(clients_lock_);
    const auto it = clients_.find(callback);
    if (it == clients_.end() || it->second != context)
        return;
    threads_.start(reinterpret_cast<const void *>(callback), [callback, context, key, copy, arrived] {
        callback(key, &copy->info, arrived ? 1 : 0, context);
    });
}

void hotplug::wait_for_client(ZQ_HOTPLUG_CALLBACK callback) {
    threads_.join_client(reinterpret_cast<const void *>(callback));
}

void hotplug::notify_clients(device_key key, const device_record &record, bool arrived) {
    log_message(3, "[HPS]BUS:%d PORT:%d ADDRESS:%d ID:0x%08X %s %s.\r\n", record.bus_number,
                record.port_number, record.device_address, record.info.vid_pid, record.info.product_text,
                arrived ? "inserted" : "removed");
    std::map<ZQ_HOTPLUG_CALLBACK, void *> clients;
    {
        std::lock_guard<std::mutex> guard(clients_lock_);
        clients = clients_;
    }
    for (const auto &[callback, context] : clients)
        announce(callback, context, key, record, arrived);
}

} // namespace zq
