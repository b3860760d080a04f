// SPDX-License-Identifier: MIT
// Pipe failures travel as the libusb transfer status; callers see a library status code.
#pragma once

#include <cstdint>

#include "include/zq312.h"

namespace zq {

inline ZQ_STATUS status_of_transfer_failure(uint8_t transfer_status) {
    switch (transfer_status) {
    case 3: // cancelled
        return ZQ_ABORTED;
    case 5: // no device
        return ZQ_DEVICE_GONE;
    default: // error, timed out, stall, overflow
        return ZQ_IO_FAILED;
    }
}

} // namespace zq
