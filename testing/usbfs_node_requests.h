// SPDX-License-Identifier: MIT
// The request through which zq312-virtual's preload helper, running inside a program, learns
// how to wait for a virtual usbfs node.  umockdev's node is a pseudo-terminal that always polls
// writable, so libusb's event loop, which polls the node for a URB to reap, would never sleep.
// The node answers with a FIFO that is readable exactly while poll() on the kernel's node would
// report something: a URB of this descriptor can be reaped (POLLOUT) or the device is gone
// (POLLERR | POLLHUP; ZQ_VIRTUAL_POLL then tells which).  Plain C so the helper needs nothing else.
#pragma once

#include <linux/ioctl.h>

struct zq_virtual_reap_signal {
    char path[4096]; // out: the FIFO to open for reading and poll for POLLIN
};

#define ZQ_VIRTUAL_REAP_SIGNAL _IOR('Z', 0x7D, struct zq_virtual_reap_signal)
