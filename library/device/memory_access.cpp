// SPDX-License-Identifier: MIT
// The chip's memory window (vendor request 3) and the chip CRC read under its semaphore.
#include <algorithm>

#include "library/device/dev_handle.h"
#include "library/device/vendor_requests.h"
#include "library/base/log.h"

namespace zq {

namespace {
constexpr uint16_t chunk_size = 512;
constexpr uint32_t semaphore_register = 0x1080B;
constexpr uint32_t crc_low_register = 0x1080E;
constexpr uint32_t crc_high_register = 0x1080F;
constexpr int semaphore_attempts = 10;
constexpr uint8_t semaphore_probe = 0xA5;
constexpr uint8_t semaphore_release = 1;
} // namespace

ZQ_STATUS dev_handle::access_memory(bool write, uint32_t address, uint8_t *buffer, uint16_t length) {
    while (length != 0) {
        const uint16_t chunk = std::min(length, chunk_size);
        const ZQ_STATUS status = control_request(write ? vendor_out : vendor_in, request_memory,
                                                 static_cast<uint16_t>(address >> 16),
                                                 static_cast<uint16_t>(address & 0xFFFF), buffer, chunk);
        if (status != ZQ_SUCCESS)
            return status;
        address += chunk; // wValue follows a 64 KiB boundary (ZQ_AccessMemory never runs past the end)
        buffer += chunk;
        length = static_cast<uint16_t>(length - chunk);
    }
    return ZQ_SUCCESS;
}

ZQ_STATUS dev_handle::get_chip_crc(uint8_t *out) {
    bool acquired = false;
    ZQ_STATUS last_read = ZQ_SUCCESS;
    for (int attempt = 0; attempt < semaphore_attempts && !acquired; ++attempt) {
        uint8_t probe = semaphore_probe;
        last_read = access_memory(false, semaphore_register, &probe, 1); // a failed read counts as busy
        acquired = probe == 0;
    }
    if (!acquired) {
        log_message(1, "Cannot acquire semaphore\r\n");
        // The semaphore never read free: busy, or every read failed (the cause of the last one).
        return last_read != ZQ_SUCCESS ? last_read : ZQ_IO_FAILED;
    }
    ZQ_STATUS status = access_memory(false, crc_low_register, &out[0], 1);
    if (status == ZQ_SUCCESS)
        status = access_memory(false, crc_high_register, &out[1], 1);
    uint8_t release = semaphore_release;
    access_memory(true, semaphore_register, &release, 1);
    return status;
}

} // namespace zq
