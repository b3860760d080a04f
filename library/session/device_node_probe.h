// SPDX-License-Identifier: MIT
// Whether this process may open a USB device, asked of its usbfs node alone: a plain open and
// close of /dev/bus/usb/BBB/DDD, the way libusb opens it, without handing the device to libusb
// (whose event thread then watches it).
#pragma once

struct libusb_device;

namespace zq {

// 0 when the node opens for reading and writing, else the libusb error code libusb_open would
// answer: LIBUSB_ERROR_ACCESS without permission, LIBUSB_ERROR_NO_DEVICE when the node is
// gone, LIBUSB_ERROR_IO for anything else.
int probe_device_node(libusb_device *device);

} // namespace zq
