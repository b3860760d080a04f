// SPDX-License-Identifier: MIT
// One entry of a device handle's channel table: the channel's IN and OUT pipes.
#pragma once

#include <cstdint>
#include <memory>

namespace zq {

class pipe;

// The channel table (channel_table.cpp, which knows the pipe class) builds every pipe and
// stores it with the function that destroys it, so this header and the code that only moves
// records need no more than the pipe's name.
using owned_pipe = std::unique_ptr<pipe, void (*)(pipe *)>;

struct channel_record {
    owned_pipe in_pipe{nullptr, nullptr};
    owned_pipe out_pipe{nullptr, nullptr};
    uint8_t end_on_short = 0; // reads of this channel end at a short buffer
};

} // namespace zq
