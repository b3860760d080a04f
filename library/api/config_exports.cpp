// SPDX-License-Identifier: MIT
// Configuration record, firmware version and notification callback.
#include "include/zq312.h"
#include "library/api/export_frame.h"
#include "library/base/log.h"

using zq::dev_handle;

extern "C" {

ZQ_API ZQ_STATUS ZQ_GetChipConfiguration(ZQ_HANDLE handle, void *config) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        if (config == nullptr)
            return ZQ_BAD_ARGUMENT;
        return h.get_chip_config(static_cast<uint8_t *>(config));
    });
}

ZQ_API ZQ_STATUS ZQ_SetChipConfiguration(ZQ_HANDLE handle, const void *config) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        if (config == nullptr)
            return ZQ_BAD_ARGUMENT;
        // No record is longer than the current layout: a larger length word would send bytes
        // from beyond the caller's record.
        const auto *bytes = static_cast<const uint8_t *>(config);
        const unsigned length = bytes[0] | bytes[1] << 8;
        if (length > ZQ_CONFIG_RECORD_SIZE) {
            zq::log_message(1, "Chip configuration length %u exceeds %u\r\n", length, ZQ_CONFIG_RECORD_SIZE);
            return ZQ_BAD_ARGUMENT;
        }
        // A record begins with its length word and the two bytes after it: a shorter length is
        // no record, and sending it would report success for nothing written.
        if (length < ZQ_CONFIG_RECORD_MIN_SIZE) {
            zq::log_message(1, "Chip configuration length %u is below %u\r\n", length,
                            ZQ_CONFIG_RECORD_MIN_SIZE);
            return ZQ_BAD_ARGUMENT;
        }
        return h.set_chip_config(bytes);
    });
}

ZQ_API ZQ_STATUS ZQ_GetFirmwareVersion(ZQ_HANDLE handle, uint32_t *version) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        if (version == nullptr)
            return ZQ_BAD_ARGUMENT;
        return h.get_firmware_version(version);
    });
}

ZQ_API ZQ_STATUS ZQ_SetNotificationCallback(ZQ_HANDLE handle, ZQ_NOTIFICATION_CALLBACK callback,
                                            void *context) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        const std::optional<zq::device_record> record = zq::obtain_session()->info_of(&h);
        if (!record)
            return ZQ_BAD_HANDLE;
        if (record->info.type_code != ZQ_TYPE_ZQ312)
            return ZQ_UNSUPPORTED;
        h.notify_context.store(context);
        h.notify_callback.store(callback);
        return ZQ_SUCCESS;
    });
}

ZQ_API void ZQ_ClearNotificationCallback(ZQ_HANDLE handle) {
    zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        h.notify_callback.store(nullptr);
        h.notify_context.store(nullptr);
        return ZQ_SUCCESS;
    });
}

} // extern "C"
