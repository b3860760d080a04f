// SPDX-License-Identifier: MIT
// The chip's GPIO pins: direction, level, pull and the pins' state.
#include "include/zq312.h"
#include "library/api/export_frame.h"

using zq::dev_handle;

namespace {

// A GPIO request the chip refuses (stalls), or that fails without a named cause, is one it
// does not support; the chip gone or a time-out keep their names.
ZQ_STATUS gpio_status(ZQ_STATUS status) {
    return status == ZQ_STALLED || status == ZQ_IO_FAILED ? ZQ_UNSUPPORTED : status;
}

} // namespace

extern "C" {

ZQ_API ZQ_STATUS ZQ_EnableGPIO(ZQ_HANDLE handle, uint32_t mask, uint32_t directions) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) {
        return gpio_status(
            h.set_gpio_direction(static_cast<uint8_t>(mask), static_cast<uint8_t>(directions)));
    });
}

ZQ_API ZQ_STATUS ZQ_WriteGPIO(ZQ_HANDLE handle, uint32_t mask, uint32_t levels) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) {
        return gpio_status(h.set_gpio_level(static_cast<uint8_t>(mask), static_cast<uint8_t>(levels)));
    });
}

ZQ_API ZQ_STATUS ZQ_SetGPIOPull(ZQ_HANDLE handle, uint32_t mask, uint32_t pulls) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) {
        return gpio_status(h.set_gpio_pull(static_cast<uint8_t>(mask), static_cast<uint8_t>(pulls)));
    });
}

ZQ_API ZQ_STATUS ZQ_ReadGPIO(ZQ_HANDLE handle, uint32_t *levels) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        if (levels == nullptr)
            return ZQ_BAD_ARGUMENT;
        uint8_t state = 0;
        if (const ZQ_STATUS status = h.read_gpio(0x1F, &state); status != ZQ_SUCCESS)
            return gpio_status(status);
        *levels = state; // zero-extended: the upper 24 bits are never left undefined
        return ZQ_SUCCESS;
    });
}

} // extern "C"
