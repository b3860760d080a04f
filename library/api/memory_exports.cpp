// SPDX-License-Identifier: MIT
// The chip memory window and the chip CRC.
#include "include/zq312.h"
#include "library/api/export_frame.h"
#include "library/base/log.h"

using zq::dev_handle;

extern "C" {

ZQ_API ZQ_STATUS ZQ_AccessMemory(ZQ_HANDLE handle, uint32_t write, uint32_t address, void *buffer,
                                 uint32_t length) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        // The window moves at most 65535 bytes a call; a longer length is refused, not cut.
        if (length > 0xFFFF || (buffer == nullptr && length != 0))
            return ZQ_BAD_ARGUMENT;
        // The address space ends at 0xFFFFFFFF: an access running past it would wrap round to
        // address 0 and overwrite (or return) bytes the caller never named.
        if (length != 0 && address > 0xFFFFFFFFu - (length - 1)) {
            zq::log_message(1, "Memory access of %u bytes at 0x%08X runs past 0xFFFFFFFF\r\n", length,
                            address);
            return ZQ_BAD_ARGUMENT;
        }
        return h.access_memory(write != 0, address, static_cast<uint8_t *>(buffer),
                               static_cast<uint16_t>(length));
    });
}

ZQ_API ZQ_STATUS ZQ_GetChipCRC(ZQ_HANDLE handle, uint16_t *crc) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        if (crc == nullptr)
            return ZQ_BAD_ARGUMENT;
        uint8_t bytes[2] = {};
        if (const ZQ_STATUS status = h.get_chip_crc(bytes); status != ZQ_SUCCESS)
            return status;
        *crc = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        return ZQ_SUCCESS;
    });
}

} // extern "C"
