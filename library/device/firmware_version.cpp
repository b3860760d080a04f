// SPDX-License-Identifier: MIT
// The firmware version: the revision text at byte 28 of the record's first 44 bytes.
#include "library/device/firmware_version.h"

#include <cstdio>
#include <cstring>

#include "library/device/dev_handle.h"
#include "library/device/vendor_requests.h"

namespace zq {

namespace {
// Reads the head of the configuration record and packs the revision text in it into one version
// word.
constexpr uint16_t version_area = 44;
constexpr size_t revision_offset = 28;
constexpr size_t revision_length = 16;
} // namespace

bool parse_firmware_version(const uint8_t *revision, uint32_t *version) {
    // The text need not be null-terminated, so the search is bounded by its field length.
    const void *dash = std::memchr(revision, '-', revision_length);
    if (dash == nullptr)
        return false;
    // The dash is at index 15 at most, so the zeroed 17-byte buffer always keeps a terminator for
    // sscanf.
    char text[revision_length + 1] = {};
    std::memcpy(text, revision, static_cast<size_t>(static_cast<const uint8_t *>(dash) - revision));
    unsigned major = 0, minor = 0, patch = 0;
    // "1.4.12-x" is cut to "1.4.12" and gives 0x0104000C; "2-x" fills only major and gives
    // 0x02000000.
    std::sscanf(text, "%u.%u.%u", &major, &minor, &patch);
    *version = major << 24 | minor << 16 | patch;
    return true;
}

ZQ_STATUS dev_handle::get_firmware_version(uint32_t *version) {
    uint8_t head[version_area] = {};
    if (const ZQ_STATUS status = control_request(vendor_in, request_config, 0, 0, head, version_area);
        status != ZQ_SUCCESS)
        return status;
    return parse_firmware_version(head + revision_offset, version) ? ZQ_SUCCESS : ZQ_IO_FAILED;
}

} // namespace zq
