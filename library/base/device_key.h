// SPDX-License-Identifier: MIT
// Identity of a device by its place on the bus: byte 0 the address, bytes 1..6 the port path
// from the root hub, byte 7 the bus number minus one.
#pragma once

#include <cstdint>

struct libusb_device;

namespace zq {

using device_key = uint64_t;

device_key key_of(libusb_device *device);

} // namespace zq
