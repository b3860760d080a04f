// Opening and closing devices: the session's side.
#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "library/device/dev_handle.h"
#include "library/device/usb_handle.h"
#include "library/session/device_model.h"
#include "library/session/log.h"
#include "library/session/session.h"

namespace zq {

bool session::is_open_handle(const void *handle) {
    if (handle == nullptr)
        return false;
    std::lock_guard<std::mutex> guard(lists_lock_);
    for (const auto &h : opened_)
        if (h.get() == handle)
            return true;
    return false;
}

dev_handle *session::open_by_index(uint32_t position) {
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
    return open_device(key, record);
}

dev_handle *session::open_by_text(const char *text, bool serial) {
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
    return open_device(found->first, found->second);
}

dev_handle *session::open_device(device_key key, const device_record &record) {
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
        usb.open(usb_context(), list[i]);
        if (usb.get() == nullptr)
            continue;
        log_message(3, "Try to open device %s 0x%08X %s\r\n", model.model_name, record.info.vid_pid,
                    record.info.product_text);
        if (model.make_handle != nullptr)
            handle = model.make_handle(usb, record);
        break;
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    return handle.release();
}

void session::adopt_handle(dev_handle *handle) {
    std::lock_guard<std::mutex> guard(lists_lock_);
    auto it = devices_.find(handle->key());
    if (it != devices_.end()) {
        it->second->info.status_bits |= ZQ_DEVICE_IN_USE;
        it->second->info.open_handle = handle;
    }
    opened_.emplace_back(handle);
}

bool session::close_handle(const void *handle) {
    std::unique_ptr<dev_handle> closing;
    {
        std::lock_guard<std::mutex> guard(lists_lock_);
        auto it = std::find_if(opened_.begin(), opened_.end(), [handle](const auto &h) { return h.get() == handle; });
        if (it == opened_.end() || handle == nullptr) {
            log_message(1, "Cannot find handle %p in opened devices\r\n", handle);
            return false;
        }
        auto record = devices_.find((*it)->key());
        if (record != devices_.end()) {
            record->second->info.open_handle = nullptr;
            record->second->info.status_bits &= ~ZQ_DEVICE_IN_USE;
        }
        closing = std::move(*it);
        opened_.erase(it);
    }
    // A read still waiting is inside a call of the handle: it leaves before any destructor runs.
    closing->end_pipe_calls();
    closing.reset(); // stops its pipes, releases its interfaces, closes the device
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
