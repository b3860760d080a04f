// SPDX-License-Identifier: MIT
// Helpers shared by the device tests: picking requests out of the chip's log.
#pragma once

#include <vector>

#include "testing/virtual_chip.h"

namespace zqtest {

// The logged requests with the given bRequest and bmRequestType.
inline std::vector<vchip::logged_request> requests_of(const vchip::virtual_chip &chip, uint8_t request_type,
                                                      uint8_t request) {
    std::vector<vchip::logged_request> found;
    for (const auto &r : chip.requests())
        if (r.setup.request_type == request_type && r.setup.request == request)
            found.push_back(r);
    return found;
}

} // namespace zqtest
