// SPDX-License-Identifier: MIT
// What `zq312ctl camera` is asked to do, every value checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zqtools {

struct camera_request {
    bool list = false;
    std::string snapshot;           // a PNG file to write the last frame to; empty: none
    std::optional<uint32_t> row;    // a row of the offer as --list numbers them
    uint32_t width = 0, height = 0; // --size; 0: the node's current one
    double fps = 0;                 // --fps; 0: the size's first rate
    uint64_t frames = 0;            // 0: 1 for a snapshot, 30 to measure the rate
};

} // namespace zqtools
