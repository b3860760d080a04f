#include "library/session/device_key.h"

#include <libusb.h>

namespace zq {

device_key key_of(libusb_device *device) {
    uint8_t bytes[8] = {};
    bytes[0] = libusb_get_device_address(device);
    // At most seven port numbers on a USB path; the count is not needed (unused bytes stay 0).
    (void)libusb_get_port_numbers(device, bytes + 1, 7);
    device_key key = 0;
    for (int i = 7; i >= 0; --i)
        key = (key << 8) | bytes[i];
    return key;
}

} // namespace zq
