#include "library/session/hotplug.h"

#include <memory>

#include "library/session/log.h"

namespace zq {

bool hotplug::has_clients() {
    std::lock_guard<std::mutex> guard(clients_lock_);
    return !clients_.empty();
}

void hotplug::clear_clients() {
    std::lock_guard<std::mutex> guard(clients_lock_);
    clients_.clear();
}

void hotplug::announce(ZQ_HOTPLUG_CALLBACK callback, void *context, device_key key, const device_record &record,
                       bool arrived) {
    auto copy = std::make_shared<device_record>(record);
    threads_.start([callback, context, key, copy, arrived] { callback(key, &copy->info, arrived ? 1 : 0, context); });
}

void hotplug::notify_clients(device_key key, const device_record &record, bool arrived) {
    log_message(3, "[HPS]BUS:%d PORT:%d ADDRESS:%d ID:0x%08X %s %s.\r\n", record.bus_number, record.port_number,
                record.device_address, record.info.vid_pid, record.info.product_text,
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
