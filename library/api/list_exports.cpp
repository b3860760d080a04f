// SPDX-License-Identifier: MIT
// The exported device list functions.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "include/zq312.h"
#include "library/api/export_frame.h"
#include "library/base/log.h"
#include "library/session/session.h"

using zq::device_record;

namespace {

// Gives the application its view of the session's device list: whole records, single fields, or
// just the serial or description text. Of the four exports, ZQ_CreateDeviceInfoList and
// ZQ_ListDevices refresh the list first, while the other two read it as it stands. A caller
// therefore asks for the count, sizes its array from it and then fetches. The count goes out
// through report_count, and ZQ_GetDeviceInfoList takes reported_count as its limit.
const char *text_of(const device_record &record, uint32_t flags) {
    return (flags & ZQ_MATCH_DESCRIPTION) != 0 ? record.info.product_text : record.info.serial_text;
}

} // namespace

extern "C" {

ZQ_API ZQ_STATUS ZQ_CreateDeviceInfoList(uint32_t *count) {
    return zq::with_session(__func__, [&](zq::session &s) -> ZQ_STATUS {
        // Checked before the refresh, so a refused call leaves the list as it was.
        if (count == nullptr)
            return ZQ_BAD_ARGUMENT;
        s.update_zqx_dev_lists();
        *count = s.report_count();
        return ZQ_SUCCESS;
    });
}

ZQ_API ZQ_STATUS ZQ_GetDeviceInfoList(ZQ_DEVICE_INFO *list, uint32_t *count) {
    return zq::with_session(__func__, [&](zq::session &s) -> ZQ_STATUS {
        if (list == nullptr)
            return ZQ_BAD_ARGUMENT;
        // The caller sized the array from the count its thread was last given; the list may have
        // grown since (ZQ_Create refreshes it, the hotplug worker adds arrivals, a hotplug callback
        // asked for a new count on its own thread).  Never more than that.
        const auto records = s.records();
        // With 3 records listed and 2 last reported, 2 are copied and `count` receives 2.
        const size_t n = std::min<size_t>(records.size(), s.reported_count());
        for (size_t i = 0; i < n; ++i)
            std::memcpy(&list[i], &records[i].info, sizeof(ZQ_DEVICE_INFO));
        if (count != nullptr)
            *count = static_cast<uint32_t>(n);
        return ZQ_SUCCESS;
    });
}

ZQ_API ZQ_STATUS ZQ_GetDeviceInfoDetail(uint32_t index, uint32_t *status_bits, uint32_t *type_code,
                                        uint32_t *vid_pid, uint32_t *location_id, void *serial_text,
                                        void *product_text, ZQ_HANDLE *handle) {
    return zq::with_session(__func__, [&](zq::session &s) -> ZQ_STATUS {
        // Cleared before the lookup, so an index without a record leaves null here and not the
        // caller's old value.
        if (handle != nullptr)
            *handle = nullptr;
        const auto record = s.info_at(index);
        if (!record)
            return ZQ_NO_SUCH_DEVICE;
        if (status_bits != nullptr)
            *status_bits = record->info.status_bits;
        if (type_code != nullptr)
            *type_code = record->info.type_code;
        if (vid_pid != nullptr)
            *vid_pid = record->info.vid_pid;
        if (location_id != nullptr)
            *location_id = record->info.location_id;
        // No buffer size is passed in: each text buffer must hold the record's whole array, since
        // all of it is copied however short the text is.
        if (serial_text != nullptr)
            std::memcpy(serial_text, record->info.serial_text, sizeof record->info.serial_text);
        if (product_text != nullptr)
            std::memcpy(product_text, record->info.product_text, sizeof record->info.product_text);
        if (handle != nullptr)
            *handle = record->info.open_handle;
        return ZQ_SUCCESS;
    });
}

ZQ_API ZQ_STATUS ZQ_ListDevices(void *first, void *second, uint32_t flags) {
    return zq::with_session(__func__, [&](zq::session &s) -> ZQ_STATUS {
        s.update_zqx_dev_lists();
        const auto records = s.records();
        // The order of the tests settles mixed flags: count wins over single, single over every,
        // and none of them is a bad argument.
        if ((flags & ZQ_LIST_COUNT) != 0) {
            if (first == nullptr)
                return ZQ_BAD_ARGUMENT;
            *static_cast<uint32_t *>(first) = s.report_count();
            return ZQ_SUCCESS;
        }
        if ((flags & ZQ_LIST_SINGLE) != 0) {
            // Here `first` is the index itself, not an address: the pointer value 2 picks the
            // third record.
            const uintptr_t position = reinterpret_cast<uintptr_t>(first);
            if (position >= records.size())
                return ZQ_NO_SUCH_DEVICE;
            if (second == nullptr)
                return ZQ_BAD_ARGUMENT;
            std::memcpy(second, text_of(records[position], flags), ZQ_DEVICE_TEXT_SIZE);
            return ZQ_SUCCESS;
        }
        if ((flags & ZQ_LIST_EVERY) != 0) {
            if (first == nullptr || second == nullptr)
                return ZQ_BAD_ARGUMENT;
            *static_cast<uint32_t *>(second) = s.report_count();
            void **buffers = static_cast<void **>(first);
            // The copy stops at the first null entry or after the last record; each buffer needs
            // ZQ_DEVICE_TEXT_SIZE bytes.
            for (size_t i = 0; i < records.size() && buffers[i] != nullptr; ++i)
                std::memcpy(buffers[i], text_of(records[i], flags), ZQ_DEVICE_TEXT_SIZE);
            return ZQ_SUCCESS;
        }
        return ZQ_BAD_ARGUMENT;
    });
}

} // extern "C"
