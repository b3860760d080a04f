// SPDX-License-Identifier: MIT
#include "library/device/vendor_requests.h"
#include "library/device/zq313_handle.h"

#include <cstdio>
#include <cstring>

namespace zq {

namespace {
constexpr uint16_t version_area = 44;
// The revision text fills bytes 28 to 43, the end of the 44-byte area.
constexpr size_t revision_offset = 28;
constexpr size_t revision_length = 16;
} // namespace

uint8_t zq313_handle::endpoint_to_channel(uint8_t endpoint) {
    // Dropping the direction bit puts both directions on one channel: 0x85 and 0x05 both give 4.
    // Endpoint 0 would wrap to 255.
    return static_cast<uint8_t>((endpoint & 0x7F) - 1);
}

bool parse_firmware_version(const uint8_t *revision, uint32_t *version) {
    const void *dash = std::memchr(revision, '-', revision_length);
    if (dash == nullptr)
        return false;
    // The dash is at index 15 at most, so the copied text always keeps a terminating zero for
    // sscanf.
    char text[revision_length + 1] = {};
    std::memcpy(text, revision, static_cast<size_t>(static_cast<const uint8_t *>(dash) - revision));
    unsigned major = 0, minor = 0, patch = 0;
    // "1.2.34-x" gives 0x01020022.
    std::sscanf(text, "%u.%u.%u", &major, &minor, &patch);
    *version = major << 24 | minor << 16 | patch;
    return true;
}

ZQ_STATUS zq313_handle::get_firmware_version(uint32_t *version) {
    uint8_t head[version_area] = {};
    // The same request as get_chip_config(), cut to the first 44 bytes of the record.
    if (const ZQ_STATUS status = control_request(vendor_in, request_config, 0, 0, head, version_area);
        status != ZQ_SUCCESS)
        return status;
    return parse_firmware_version(head + revision_offset, version) ? ZQ_SUCCESS : ZQ_IO_FAILED;
}

ZQ_STATUS zq313_handle::get_chip_config(uint8_t *destination) {
    // config_length() is virtual: 428 bytes here, 4064 from zq312_handle on. The destination must
    // have room for that many.
    return control_request(vendor_in, request_config, 0, 0, destination, config_length());
}

ZQ_STATUS zq313_handle::set_chip_config(const uint8_t *record) {
    // The cast is needed because control_request() serves both directions; an OUT request only
    // reads the record.
    return control_request(vendor_out, request_config, 0, 0, const_cast<uint8_t *>(record), config_length());
}

bool zq313_handle::accept_pipe_params(uint8_t, const ZQ_TRANSFER_PARAMS &, const ZQ_PIPE_PARAMS &) {
    return true;
}

} // namespace zq
