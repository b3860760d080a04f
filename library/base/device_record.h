// SPDX-License-Identifier: MIT
// A listed device: the exported ZQ_DEVICE_INFO followed by the bus placement kept only here.
#pragma once

#include <cstdint>

#include "include/zq312.h"

namespace zq {

struct device_record {
    ZQ_DEVICE_INFO info;
    uint8_t bus_number;
    uint8_t port_number;
    uint8_t device_address;
    uint8_t port_path[7];
    uint8_t reserved[2];
};

} // namespace zq
