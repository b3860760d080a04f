// SPDX-License-Identifier: MIT
// The library-wide transfer-parameter table: four records, one per FIFO channel.  It is
// filled by ZQ_SetTransferParams and taken over by the next ZQ_Create that opens a device: an
// open that fails leaves it in place for the next try.
#pragma once

#include <array>
#include <cstdint>

#include "include/zq312.h"

namespace zq {

using transfer_table = std::array<ZQ_TRANSFER_PARAMS, 4>;

// A copy of the table (a zero-filled one when none was set) with the defaults applied to every
// entry and both directions, and the table's version: which setting it is.
struct transfer_table_copy {
    transfer_table entries;
    uint64_t version;
};
transfer_table_copy copy_transfer_params();

// Forgets the table once an open has used it; a table set again since `version` is kept for
// the next open.
void release_transfer_params(uint64_t version);

void apply_pipe_defaults(ZQ_PIPE_PARAMS &params);

// Keeps `params` as the record of `channel` (4 stands for 0) for the next open.  ZQ_BAD_ARGUMENT
// for a wrong record size or channel, or a record past the memory ceilings.
ZQ_STATUS store_transfer_params(const ZQ_TRANSFER_PARAMS *params, uint32_t channel);

} // namespace zq
