// SPDX-License-Identifier: MIT
// The one device model this library serves.
#pragma once

#include <cstdint>

struct libusb_device;

namespace zq {

struct device_model {
    bool (*matches)(libusb_device *device);
    uint16_t model_code;
    const char *model_name;
};

device_model &the_model();

} // namespace zq
