// SPDX-License-Identifier: MIT
// Benchmarks measure the whole call path - export, handle lookup, pipe - with a stand-in for
// libusb and the bus under one pipe of an opened handle.  This static library is linked by the
// benchmarks only; the shipped library knows nothing of it.
#pragma once

#include <cstdint>

#include "include/zq312.h"

struct libusb_device_handle;
struct libusb_transfer;

// Takes a pipe's transfers in libusb's place.  Completions come back through the transfer's
// callback on a thread of the stand-in's own (never from inside submit or cancel).
class transfer_stand_in {
public:
    virtual ~transfer_stand_in() = default;
    // 0 or a libusb error code.
    virtual int submit(libusb_transfer *transfer) = 0;
    // Asks for an early completion (status cancelled); a transfer not in flight is left alone.
    virtual void cancel(libusb_transfer *transfer) = 0;
    // 0 or a libusb error code.
    virtual int clear_halt(libusb_device_handle *device, uint8_t endpoint) = 0;
};

// Sets channel `channel`'s IN (`in`) or OUT pipe of the open handle `handle` up again on
// `stand_in`, with `block`'s pools.  The stand-in must outlive the pipe (until the handle is
// closed or the pipe is moved again).  Call it while no other thread uses the handle.
ZQ_STATUS move_pipe_to_stand_in(ZQ_HANDLE handle, uint8_t channel, bool in, transfer_stand_in &stand_in,
                                const ZQ_PIPE_PARAMS &block);
