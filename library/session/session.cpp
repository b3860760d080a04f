// SPDX-License-Identifier: MIT
#include "library/session/session.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "library/device/dev_handle.h"
#include "library/device/usb_handle.h"
#include "library/session/device_cache.h"
#include "library/base/device_model.h"
#include "library/base/log.h"
#include "library/session/device_node_probe.h"
#include "library/session/string_reader.h"
#include "library/session/sysfs_text.h"

namespace zq {
namespace {

// All device keys libusb sees now (none while the event thread is stopped).
std::set<device_key> current_keys(libusb_context *context, bool events_stopped) {
    std::set<device_key> keys;
    // An empty set here makes update_zqx_dev_lists treat every key it knew as removed.
    if (events_stopped)
        return keys;
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < n; ++i)
        keys.insert(key_of(list[i]));
    // A negative count is an error and leaves no list to free. The 1 also drops the reference held
    // on each device, which is fine because the set keeps only keys.
    if (n >= 0)
        libusb_free_device_list(list, 1);
    return keys;
}

// Fills `text` with string `index` from the device's sysfs file `attribute`: all zero for index 0
// (the device has no such string).  False when sysfs lacks the file.
bool text_from_sysfs(libusb_device *device, uint8_t index, const char *attribute, char *text, size_t size) {
    if (index == 0) {
        std::memset(text, 0, size);
        return true;
    }
    return read_sysfs_text(device, attribute, text, size);
}

} // namespace

// Both callbacks capture this session and take lists_lock_ when they run. The poll at the end
// finds known_keys_ still null, so every device already on the bus counts as added.
session::session() : notifier_(this) {
    device_cache_ = std::make_unique<device_cache>(
        settle_clock_, [this](device_key key) { device_arrived(key); },
        [this](device_key key) { device_left(key); });
    update_zqx_dev_lists();
}

session::~session() {
    log_message(3, "Session Deinit\r\n");
    {
        // The values are copied out first because close_handle locks lists_lock_ itself and erases
        // from open_order_. Calling it under this guard would deadlock.
        std::vector<ZQ_HANDLE> open;
        {
            std::lock_guard<std::mutex> guard(lists_lock_);
            for (const auto &[value, key] : open_order_)
                open.push_back(value);
        }
        for (const ZQ_HANDLE value : open)
            close_handle(value); // each handle stops its pipes and closes its device
    }
    // Needs the libusb context, so it comes before lib_.stop(), as does closing the handles above.
    if (lib_.hotplug_handle != 0 && usb_context() != nullptr) {
        libusb_hotplug_deregister_callback(usb_context(), lib_.hotplug_handle);
        lib_.hotplug_handle = 0;
    }
    // Clients go before the join below: announce starts a thread only for a registered client, so
    // none can start once the map is empty.
    notifier_.clear_clients();
    device_cache_->stop();
    // Joined without lists_lock_ held, since a callback still running may list devices and need
    // that lock.
    notifier_.join_announcements();
    {
        std::lock_guard<std::mutex> guard(lists_lock_);
        devices_.clear();
        known_keys_.reset();
    }
    lib_.stop();
}

void session::update_zqx_dev_lists() {
    if (notifier_.has_clients())
        return;
    // Lock order: lists_lock_ first, then the notifier's clients_lock_, which notify_clients takes
    // below while this guard is held. Taking them the other way round could deadlock.
    std::lock_guard<std::mutex> guard(lists_lock_);
    auto current = std::make_unique<std::set<device_key>>(current_keys(usb_context(), events_stopped()));
    std::set<device_key> added, removed;
    if (!known_keys_) {
        added = *current;
    } else {
        // Both sets are sorted, as set_difference requires. With known {1, 2} and current {2, 3},
        // added becomes {3} and removed {1}.
        std::set_difference(current->begin(), current->end(), known_keys_->begin(), known_keys_->end(),
                            std::inserter(added, added.end()));
        std::set_difference(known_keys_->begin(), known_keys_->end(), current->begin(), current->end(),
                            std::inserter(removed, removed.end()));
    }
    // Holds every key libusb listed, including devices add_device_info turns down, so the next
    // poll does not examine those again.
    known_keys_ = std::move(current);
    for (device_key key : removed) {
        auto it = devices_.find(key);
        if (it != devices_.end()) {
            // Announced before the erase, while the record still exists; announce gives each
            // client thread its own copy.
            notifier_.notify_clients(key, *it->second, false);
            devices_.erase(it);
        }
    }
    if (added.empty())
        return;
    // The keys carry no device pointer and the first list is already freed, so the bus is listed
    // again to find the added devices.
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(usb_context(), &list);
    for (ssize_t i = 0; i < n; ++i) {
        const device_key key = key_of(list[i]);
        if (added.count(key) != 0)
            add_device_info(list[i], key);
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
}

// Called with lists_lock_ held.
void session::add_device_info(libusb_device *device, device_key key) {
    const device_model &model = the_model();
    if (!model.matches(device))
        return;
    auto record = std::make_unique<device_record>();
    std::memset(record.get(), 0, sizeof(device_record));
    switch (libusb_get_device_speed(device)) {
    case LIBUSB_SPEED_SUPER:
        record->info.status_bits = ZQ_DEVICE_SUPER_SPEED;
        break;
    case LIBUSB_SPEED_HIGH:
        record->info.status_bits = ZQ_DEVICE_HIGH_SPEED;
        break;
    default:
        break;
    }
    libusb_device_descriptor desc{};
    libusb_get_device_descriptor(device, &desc);
    // When the kernel kept both texts in sysfs, a plain open of the device node tells whether
    // this process may use the device, and the device is neither asked nor opened through libusb
    // (whose event thread would watch it meanwhile).  Otherwise the texts sysfs lacks are read
    // from the device.
    const bool texts_in_sysfs = text_from_sysfs(device, desc.iSerialNumber, "serial",
                                                record->info.serial_text, sizeof record->info.serial_text) &&
                                text_from_sysfs(device, desc.iProduct, "product", record->info.product_text,
                                                sizeof record->info.product_text);
    libusb_device_handle *handle = nullptr;
    // On the probe path `handle` stays null, and nothing needs closing later. A failure on either
    // path leaves the device out of the list.
    const int r = texts_in_sysfs ? probe_device_node(device) : libusb_open(device, &handle);
    if (r != 0) {
        log_message(1, "Failed to open device %04X:%04X, reason:%s\r\n", desc.idVendor, desc.idProduct,
                    libusb_error_name(r));
        return;
    }
    record->info.type_code = model.model_code;
    // Vendor in the upper half, product in the lower: 0x1234 and 0x5678 give 0x12345678. The cast
    // keeps a vendor ID of 0x8000 or more from overflowing a signed int.
    record->info.vid_pid = static_cast<uint32_t>(desc.idVendor) << 16 | desc.idProduct;
    record->info.open_handle = nullptr;
    // Reads both texts, even if sysfs supplied the serial and lacked only the product.
    if (!texts_in_sysfs) {
        string_reader strings(handle); // at most one language read for both texts
        strings.read(desc.iSerialNumber, "serial", record->info.serial_text, sizeof record->info.serial_text);
        strings.read(desc.iProduct, "product", record->info.product_text, sizeof record->info.product_text);
        libusb_close(handle);
    }
    record->bus_number = libusb_get_bus_number(device);
    record->port_number = libusb_get_port_number(device);
    record->device_address = libusb_get_device_address(device);
    (void)libusb_get_port_numbers(device, record->port_path, sizeof record->port_path);
    // A key already listed keeps its old record, with its open handle and in-use bit, and is not
    // announced again. `record` may be moved from after this, so only `it` is used.
    auto [it, inserted] = devices_.emplace(key, std::move(record));
    if (inserted)
        notifier_.notify_clients(key, *it->second, true);
}

void session::device_left(device_key key) {
    std::lock_guard<std::mutex> guard(lists_lock_);
    auto it = devices_.find(key);
    // Unknown keys are normal here: the device may have been turned down on arrival or already
    // dropped by a poll.
    if (it == devices_.end())
        return;
    notifier_.notify_clients(key, *it->second, false);
    // Only the record goes. Handles open on the device stay in open_order_ until close_handle,
    // which copes with a missing record.
    devices_.erase(it);
}

void session::device_arrived(device_key key) {
    if (events_stopped())
        return;
    std::lock_guard<std::mutex> guard(lists_lock_);
    // Only the key is passed in, so the device is looked up afresh; if it has left meanwhile,
    // nothing matches and nothing is added.
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(usb_context(), &list);
    for (ssize_t i = 0; i < n; ++i) {
        if (key_of(list[i]) == key) {
            add_device_info(list[i], key);
            break;
        }
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
}

uint32_t session::device_count() {
    std::lock_guard<std::mutex> guard(lists_lock_);
    return static_cast<uint32_t>(devices_.size());
}

namespace {

// The count each thread was given last: what it sized its array from.
uint32_t &count_given_to_this_thread() {
    thread_local uint32_t count = 0;
    return count;
}

} // namespace

uint32_t session::report_count() {
    // The lock is released again on return, so the list may change at once; the remembered count
    // still matches what the caller was told.
    const uint32_t n = device_count();
    count_given_to_this_thread() = n;
    return n;
}

uint32_t session::reported_count() {
    return count_given_to_this_thread();
}

std::optional<device_record> session::info_at(uint32_t position) {
    std::lock_guard<std::mutex> guard(lists_lock_);
    // Positions follow key order, so an arrival or removal can shift them. With three records, 0
    // to 2 are valid and 3 gives nullopt.
    if (position >= devices_.size())
        return std::nullopt;
    // The copy is made before the guard unlocks, so the caller's record outlives a removal.
    return *std::next(devices_.begin(), position)->second;
}

std::vector<device_record> session::records() {
    // One lock for the whole copy gives a consistent list, in the same order as info_at's
    // positions.
    std::lock_guard<std::mutex> guard(lists_lock_);
    std::vector<device_record> out;
    out.reserve(devices_.size());
    for (const auto &[key, record] : devices_)
        out.push_back(*record);
    return out;
}

} // namespace zq
