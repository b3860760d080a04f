// SPDX-License-Identifier: MIT
#include "library/base/recognition.h"

#include <libusb.h>

namespace zq {
namespace {

// Recognises the chip by its descriptors alone, without opening the device. The device's class
// codes must match first; then the first interface that is not video must be the vendor one.
constexpr uint8_t video_class = 0x0E;

bool has_chip_class_codes(const libusb_device_descriptor &d) {
    return d.bDeviceClass == 0xEF && d.bDeviceSubClass == 0x02 && d.bDeviceProtocol == 0x01 &&
           d.bcdDevice == 0x0001;
}

bool is_vendor_interface(const libusb_interface_descriptor &alt) {
    return alt.bNumEndpoints == 3 && alt.bInterfaceClass == 0xFF && alt.bInterfaceSubClass == 0x06 &&
           alt.bInterfaceProtocol == 0x02;
}

} // namespace

uint8_t find_vendor_interface(const libusb_device_descriptor &device,
                              const libusb_config_descriptor *config) {
    if (config == nullptr || !has_chip_class_codes(device) || config->bNumInterfaces == 0)
        return no_vendor_interface;
    for (uint8_t i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &itf = config->interface[i];
        // One interface with alternate settings rules the whole device out, even if a vendor
        // interface follows.
        if (itf.num_altsetting != 1)
            return no_vendor_interface;
        if (itf.altsetting[0].bInterfaceClass == video_class)
            continue;
        // The first non-video interface decides: with video at 0 and 1, a match at 2 returns 2.
        return is_vendor_interface(itf.altsetting[0]) ? i : no_vendor_interface;
    }
    return no_vendor_interface;
}

bool is_zq312_device(libusb_device *device) {
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(device, &desc) != 0)
        return false;
    libusb_config_descriptor *config = nullptr;
    // An unconfigured device has no active configuration and is not recognised.
    if (libusb_get_active_config_descriptor(device, &config) != 0)
        return false;
    const bool yes = find_vendor_interface(desc, config) != no_vendor_interface;
    // Freed only after the search, which reads it.
    libusb_free_config_descriptor(config);
    return yes;
}

} // namespace zq
