// SPDX-License-Identifier: MIT
// The library-wide transfer-parameter table: four records, one per FIFO channel.  It is
// filled by ZQ_SetTransferParams and taken over by the next ZQ_Create that finds a device.
#pragma once

#include <array>

#include "include/zq312.h"

namespace zq {

using transfer_table = std::array<ZQ_TRANSFER_PARAMS, 4>;

// Takes the table (a zero-filled one when none was set), leaves none behind, and applies the
// defaults to every entry and both directions.
transfer_table take_transfer_params();

void apply_pipe_defaults(ZQ_PIPE_PARAMS &params);

// Keeps `params` as the record of `channel` (4 stands for 0) for the next open.  ZQ_BAD_ARGUMENT
// for a wrong record size or channel, or a record past the memory ceilings.
ZQ_STATUS store_transfer_params(const ZQ_TRANSFER_PARAMS *params, uint32_t channel);

} // namespace zq
