// SPDX-License-Identifier: MIT
// Opening and closing devices: the session's side.
#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "library/device/dev_handle.h"
#include "library/device/usb_handle.h"
#include "library/base/device_model.h"
#include "library/base/log.h"
#include "library/session/session.h"

namespace zq {

dev_handle *session::open_by_index(uint32_t position, int *open_error) {
    device_key key = 0;
    device_record record{};
    {
        // Key and record in one look: the device cache's worker may change the list between two.
        std::lock_guard<std::mutex> guard(lists_lock_);
        if (position >= devices_.size())
            return nullptr;
        const auto it = std::next(devices_.begin(), position);
        key = it->first;
        record = *it->second;
    }
    return open_device(key, record, open_error);
}

dev_handle *session::open_by_text(const char *text, bool serial, int *open_error) {
    std::optional<std::pair<device_key, device_record>> found;
    {
        std::lock_guard<std::mutex> guard(lists_lock_);
        for (const auto &[key, record] : devices_) {
            const char *field = serial ? record->info.serial_text : record->info.product_text;
            if (std::strncmp(field, text, sizeof record->info.serial_text) == 0 &&
                std::strlen(text) < sizeof record->info.serial_text) {
                found.emplace(key, *record);
                break;
            }
        }
    }
    if (!found)
        return nullptr;
    return open_device(found->first, found->second, open_error);
}

dev_handle *session::open_device(device_key key, const device_record &record, int *open_error) {
    *open_error = 0;
    if (events_stopped())
        return nullptr;
    const device_model &model = the_model();
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(usb_context(), &list);
    std::unique_ptr<dev_handle> handle;
    for (ssize_t i = 0; i < n; ++i) {
        if (key_of(list[i]) != key || record.info.type_code != model.model_code)
            continue;
        usb_handle usb;
        if (const int r = usb.open(usb_context(), list[i]); r != 0) {
            *open_error = r;
            continue;
        }
        log_message(3, "Try to open device %s 0x%08X %s\r\n", model.model_name, record.info.vid_pid,
                    record.info.product_text);
        handle = std::make_unique<dev_handle>(usb);
        break;
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    return handle.release();
}

ZQ_HANDLE session::adopt_handle(dev_handle *handle) {
    const device_key key = handle->key();
    const ZQ_HANDLE value = handles_.insert(std::unique_ptr<dev_handle>(handle));
    if (value == nullptr) {
        log_message(1, "Too many open handles\r\n");
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lists_lock_);
    open_order_.emplace_back(value, key);
    auto it = devices_.find(key);
    if (it != devices_.end()) {
        it->second->info.status_bits |= ZQ_DEVICE_IN_USE;
        it->second->info.open_handle = value;
    }
    return value;
}

bool session::close_handle(ZQ_HANDLE value) {
    // From here on no lookup finds the value; calls that found it before hold pins.
    dev_handle *closing = handles_.begin_remove(value);
    if (closing == nullptr) {
        log_message(1, "Cannot find handle %p in opened devices\r\n", value);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(lists_lock_);
        const auto it = std::find_if(open_order_.begin(), open_order_.end(),
                                     [value](const auto &open) { return open.first == value; });
        const device_key key = it != open_order_.end() ? it->second : closing->key();
        if (it != open_order_.end())
            open_order_.erase(it);
        // The chip stays in use while another handle has it open; the record then names
        // the most recently opened of those.
        auto record = devices_.find(key);
        if (record != devices_.end()) {
            auto other = std::find_if(open_order_.rbegin(), open_order_.rend(),
                                      [key](const auto &open) { return open.second == key; });
            if (other != open_order_.rend()) {
                record->second->info.open_handle = other->first;
            } else {
                record->second->info.open_handle = nullptr;
                record->second->info.status_bits &= ~ZQ_DEVICE_IN_USE;
            }
        }
    }
    // A read still waiting is inside a call of the handle: it is told to return, and every
    // call that still pins the handle leaves before any destructor runs.
    closing->end_pipe_calls();
    std::unique_ptr<dev_handle> owned = handles_.finish_remove(value);
    owned.reset(); // stops its pipes, releases its interfaces, closes the device
    return true;
}

std::optional<device_record> session::info_of(const dev_handle *handle) {
    std::lock_guard<std::mutex> guard(lists_lock_);
    auto it = devices_.find(handle->key());
    if (it == devices_.end())
        return std::nullopt;
    return *it->second;
}

} // namespace zq
