// SPDX-License-Identifier: MIT
// One entry of a device handle's channel table: the channel's IN and OUT pipes.
#pragma once

#include <cstdint>
#include <memory>

namespace zq {

class pipe;

// The pipe engine builds every pipe and hands it out with the function that destroys it, so
// the table can free its pipes without knowing the pipe class.
using owned_pipe = std::unique_ptr<pipe, void (*)(pipe *)>;

struct channel_record {
    owned_pipe in_pipe{nullptr, nullptr};
    owned_pipe out_pipe{nullptr, nullptr};
    uint8_t end_on_short = 0; // reads of this channel end at a short buffer
};

} // namespace zq
