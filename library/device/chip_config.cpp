// SPDX-License-Identifier: MIT
// The configuration record (vendor request 1), sized by its little-endian length word.
#include "library/base/log.h"
#include "library/device/dev_handle.h"
#include "library/device/vendor_requests.h"

namespace zq {

namespace {

uint16_t length_word(const uint8_t *record) {
    return static_cast<uint16_t>(record[0] | record[1] << 8);
}

} // namespace

ZQ_STATUS dev_handle::get_chip_config(uint8_t *destination) {
    uint8_t head[4] = {};
    if (const ZQ_STATUS status = control_request(vendor_in, request_config, 0, 0, head, sizeof head);
        status != ZQ_SUCCESS)
        return status;
    const uint16_t n = length_word(head);
    // The caller's buffer holds the largest layout at most: never write past it.
    if (n > largest_record_length) {
        log_message(1, "Chip configuration length %u exceeds %u\r\n", n, largest_record_length);
        return ZQ_IO_FAILED;
    }
    return control_request(vendor_in, request_config, 0, 0, destination, n);
}

ZQ_STATUS dev_handle::set_chip_config(const uint8_t *record) {
    return control_request(vendor_out, request_config, 0, 0, const_cast<uint8_t *>(record),
                           length_word(record));
}

} // namespace zq
