// SPDX-License-Identifier: MIT
// The channel table's pipe operations: building the table, stopping its pipes, setting one
// pipe up and reading from one.
#include <libusb.h>

#include "library/device/dev_handle.h"
#include "library/pipes/pipe.h"
#include "library/base/log.h"

namespace zq {
namespace {

// Builds a handle's table of pipe pairs, gives single pipes their endpoints, and stops or reads
// them. A pipe is created without an endpoint and gets one only when it is set up, so the table
// must exist before set-up. The loops rely on channel_count matching the table; it is 0 until a
// table is built, which makes them do nothing.
void destroy_pipe(pipe *p) {
    delete p;
}

owned_pipe make_pipe() {
    return owned_pipe(new pipe(), &destroy_pipe);
}

} // namespace

void dev_handle::stop_pipes() {
    for (uint32_t i = 0; i < channel_count; ++i) {
        channels[i].in_pipe->stop();
        channels[i].out_pipe->stop();
    }
}

void dev_handle::end_pipe_calls() {
    for (uint32_t i = 0; i < channel_count; ++i) {
        channels[i].in_pipe->end_application_calls();
        channels[i].out_pipe->end_application_calls();
    }
}

void dev_handle::create_channels(uint32_t count) {
    libusb_set_auto_detach_kernel_driver(usb_.get(), 1);
    // Allocated before the old table goes, so an allocation that throws here leaves the handle's
    // present table in place.
    std::unique_ptr<channel_record[]> table(new channel_record[count]);
    // Walks the old table by the old channel_count, so it must run before the count is replaced.
    destroy_channels();
    channels = std::move(table);
    channel_count = count;
    for (uint32_t i = 0; i < count; ++i) {
        channels[i].in_pipe = make_pipe();
        channels[i].out_pipe = make_pipe();
    }
}

ZQ_STATUS dev_handle::setup_pipe(uint8_t channel, uint8_t endpoint, const ZQ_TRANSFER_PARAMS &record) {
    // The top bit of an endpoint address is its direction: 0x85 is IN, 0x05 is OUT.
    const bool in = (endpoint & 0x80) != 0;
    const ZQ_PIPE_PARAMS &block = in ? record.in_params : record.out_params;
    // Tested before the channel range, so a disabled direction succeeds and its pipe stays without
    // an endpoint.
    if (block.disabled != 0)
        return ZQ_SUCCESS;
    if (channel >= channel_count) {
        log_message(1, "Failed to setup EP%X\r\n", endpoint);
        return ZQ_OPEN_FAILED;
    }
    channel_record &c = channels[channel];
    c.end_on_short = record.end_read_on_short != 0 ? 1 : 0;
    pipe *p = in ? c.in_pipe.get() : c.out_pipe.get();
    return p->init(usb_.get(), endpoint, block) ? ZQ_SUCCESS : ZQ_OPEN_FAILED;
}

ZQ_STATUS dev_handle::read_pipe(pipe *in_pipe, uint8_t *destination, uint32_t length, uint32_t *transferred,
                                uint32_t timeout_ms, uint8_t end_on_short) {
    return in_pipe->read(destination, length, transferred, timeout_ms, end_on_short);
}

} // namespace zq
