// SPDX-License-Identifier: MIT
// The chip memory window and the chip CRC.
#include "include/zq312.h"
#include "library/api/handle_lookup.h"
#include "library/base/log.h"

using zq::dev_handle;
using zq::obtain_session;
using zq::open_handle;

extern "C" {

ZQ_API ZQ_STATUS ZQ_AccessMemory(ZQ_HANDLE handle, uint32_t write, uint32_t address, void *buffer,
                                 uint32_t length) {
    const zq::handle_ref found = open_handle(obtain_session(), handle);
    dev_handle *h = found.get();
    if (h == nullptr)
        return zq::missing_handle_status();
    // The window moves at most 65535 bytes a call; a longer length is refused, not cut.
    if (length > 0xFFFF || (buffer == nullptr && length != 0))
        return ZQ_BAD_ARGUMENT;
    // The address space ends at 0xFFFFFFFF: an access running past it would wrap round to
    // address 0 and overwrite (or return) bytes the caller never named.
    if (length != 0 && address > 0xFFFFFFFFu - (length - 1)) {
        zq::log_message(1, "Memory access of %u bytes at 0x%08X runs past 0xFFFFFFFF\r\n", length, address);
        return ZQ_BAD_ARGUMENT;
    }
    const uint16_t used = static_cast<uint16_t>(length);
    return h->access_memory(write != 0, address, static_cast<uint8_t *>(buffer), used);
}

ZQ_API ZQ_STATUS ZQ_GetChipCRC(ZQ_HANDLE handle, uint16_t *crc) {
    const zq::handle_ref found = open_handle(obtain_session(), handle);
    dev_handle *h = found.get();
    if (h == nullptr)
        return zq::missing_handle_status();
    if (crc == nullptr)
        return ZQ_BAD_ARGUMENT;
    uint8_t bytes[2] = {};
    if (const ZQ_STATUS status = h->get_chip_crc(bytes); status != ZQ_SUCCESS)
        return status;
    *crc = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return ZQ_SUCCESS;
}

} // extern "C"
