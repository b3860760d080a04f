// SPDX-License-Identifier: MIT
#include "library/base/device_key.h"

#include <libusb.h>

namespace zq {

device_key key_of(libusb_device *device) {
    uint8_t bytes[8] = {};
    bytes[0] = libusb_get_device_address(device);
    // The port path from the root hub; unused bytes stay 0.  The count is not needed.
    (void)libusb_get_port_numbers(device, bytes + 1, 7);
    // A path has at most six port numbers (five hubs below a root port), so the last byte is
    // free for the bus: bus number minus one, which leaves the key of a device on bus 1 as it
    // always was and keeps devices at the same place on two host controllers apart.
    bytes[7] = static_cast<uint8_t>(libusb_get_bus_number(device) - 1);
    device_key key = 0;
    for (int i = 7; i >= 0; --i)
        key = (key << 8) | bytes[i];
    return key;
}

} // namespace zq
