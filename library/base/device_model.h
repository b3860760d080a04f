// SPDX-License-Identifier: MIT
// The one device model this library serves.
#pragma once

#include <cstdint>
#include <memory>

#include "library/base/device_record.h"

struct libusb_device;

namespace zq {

class dev_handle;
class usb_handle;

struct device_model {
    bool (*matches)(libusb_device *device);
    // Builds the handle object for an opened device; installed by the device layer at load.
    std::unique_ptr<dev_handle> (*make_handle)(usb_handle &opened, const device_record &record);
    uint16_t model_code;
    const char *model_name;
};

device_model &the_model();

} // namespace zq
