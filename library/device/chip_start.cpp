// SPDX-License-Identifier: MIT
// Starting the chip for an open: the vendor interface, or FIFO mode with the FIFO channel's
// pipes; then its notifications.
#include <libusb.h>

#include "library/base/log.h"
#include "library/base/recognition.h"
#include "library/device/dev_handle.h"
#include "library/device/vendor_requests.h"

namespace zq {
namespace {

constexpr uint8_t fifo_channel = 4;
constexpr uint8_t fifo_in_endpoint = 0x85;
constexpr uint8_t fifo_out_endpoint = 0x05;
constexpr uint8_t fifo_channel_count = 5;

} // namespace

uint8_t dev_handle::vendor_interface() const {
    libusb_device_descriptor desc{};
    if (device_descriptor(&desc) != ZQ_SUCCESS)
        return no_vendor_interface;
    libusb_config_descriptor *config = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(usb_.get()), &config) != 0)
        return no_vendor_interface;
    const uint8_t v = find_vendor_interface(desc, config);
    libusb_free_config_descriptor(config);
    return v;
}

ZQ_STATUS dev_handle::init(ZQ_TRANSFER_PARAMS *table) {
    const uint8_t v = vendor_interface();
    if (table[0].fifo_mode != 0) {
        if (const ZQ_STATUS status = init_fifo_mode(table, v); status != ZQ_SUCCESS)
            return status;
    } else if (const ZQ_STATUS status = claim_for_open(v, true); status != ZQ_SUCCESS) {
        return status;
    }
    start_notifications();
    return ZQ_SUCCESS;
}

ZQ_STATUS dev_handle::init_fifo_mode(const ZQ_TRANSFER_PARAMS *table, uint8_t data_interface) {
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
    create_channels(fifo_channel_count);
    if (const ZQ_STATUS status = setup_pipe(fifo_channel, fifo_in_endpoint, table[0]); status != ZQ_SUCCESS)
        return status;
    return setup_pipe(fifo_channel, fifo_out_endpoint, table[0]);
}

} // namespace zq
