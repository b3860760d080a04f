// SPDX-License-Identifier: MIT
#include "library/session/device_node_probe.h"

#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zq {

// Builds the usbfs path from the bus number and device address, opens it for reading and writing,
// and maps a failure's errno to a libusb code.
int probe_device_node(libusb_device *device) {
    char node[32];
    // Zero-padded to three digits: bus 1, address 12 gives /dev/bus/usb/001/012.
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                  libusb_get_device_address(device));
    int fd = -1;
    do {
        // An open interrupted by a signal is retried; otherwise EINTR would be reported as
        // LIBUSB_ERROR_IO.
        fd = ::open(node, O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        switch (errno) {
        case EACCES:
        case EPERM:
            return LIBUSB_ERROR_ACCESS;
        case ENOENT:
        case ENODEV:
            return LIBUSB_ERROR_NO_DEVICE;
        default:
            return LIBUSB_ERROR_IO;
        }
    }
    ::close(fd);
    return 0;
}

} // namespace zq
