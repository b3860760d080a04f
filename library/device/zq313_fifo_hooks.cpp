// SPDX-License-Identifier: MIT
// The FIFO data channel of the ZQ312 chain: FIFO-mode start and pipe reads.
#include <libusb.h>

#include "library/device/vendor_requests.h"
#include "library/device/zq313_handle.h"
#include "library/pipes/pipe.h"
#include "library/base/recognition.h"
#include "library/base/log.h"

namespace zq {
namespace {

constexpr uint8_t fifo_channel = 4;
constexpr uint8_t fifo_in_endpoint = 0x85;
constexpr uint8_t fifo_out_endpoint = 0x05;
constexpr uint8_t fifo_channel_count = 5;

} // namespace

ZQ_STATUS zq313_handle::init_fifo_mode(const ZQ_TRANSFER_PARAMS *table, uint8_t data_interface) {
    // Interface 0, and the interface that holds the FIFO's endpoints: a chip whose interface
    // another program holds is that program's, and nothing is sent to it.  (Another failure
    // does not stop the start: the transfers claim the data interface on their way.)
    for (const int number : {0, static_cast<int>(data_interface)}) {
        if (number == no_vendor_interface)
            continue;
        if (const ZQ_STATUS status = claim_for_open(number, false); status != ZQ_SUCCESS)
            return status;
    }
    uint8_t head[44] = {};
    if (const ZQ_STATUS status = control_request(vendor_in, request_config, 0, 0, head, sizeof head);
        status != ZQ_SUCCESS) {
        log_message(1, "Failed to get ZQ313 chip configuration!\r\n");
        return status;
    }
    // The chip's answer to the FIFO set-up command does not stop the start.
    (void)control_request(vendor_out, request_device_command,
                          static_cast<uint16_t>(table[0].fifo_mode & 0xFFFF), 0, nullptr, 0);
    if (!create_channels(fifo_channel_count)) {
        log_message(1, "Failed to init ZQ313 FIFO interface!\r\n");
        return ZQ_OPEN_FAILED;
    }
    if (!setup_pipe(fifo_channel, fifo_in_endpoint, table[0]) ||
        !setup_pipe(fifo_channel, fifo_out_endpoint, table[0]))
        return ZQ_OPEN_FAILED;
    return ZQ_SUCCESS;
}

ZQ_STATUS zq313_handle::read_pipe(pipe *in_pipe, uint8_t *destination, uint32_t length, uint32_t *transferred,
                                  uint32_t timeout_ms, uint8_t end_on_short) {
    return in_pipe->read(destination, length, transferred, timeout_ms, end_on_short);
}

} // namespace zq
