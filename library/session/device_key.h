// Identity of a device by its place on the bus: byte 0 the address, bytes 1..7 the port path.
#pragma once

#include <cstdint>

struct libusb_device;

namespace zq {

using device_key = uint64_t;

device_key key_of(libusb_device *device);

} // namespace zq
