// SPDX-License-Identifier: MIT
#include "library/pipes/transfer_params.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "library/base/log.h"

namespace zq {
namespace {

std::mutex table_lock;
std::unique_ptr<transfer_table> table;

// The memory one pipe's pool would take, defaults applied; a disabled pipe takes none.
uint64_t pool_bytes(ZQ_PIPE_PARAMS block) {
    apply_pipe_defaults(block);
    return block.disabled != 0 ? 0 : static_cast<uint64_t>(block.buf_count) * block.buf_size;
}

bool within_pipe_ceilings(ZQ_PIPE_PARAMS block) {
    apply_pipe_defaults(block);
    return block.disabled != 0 ||
           (block.buf_size <= ZQ_MAX_BUF_SIZE && pool_bytes(block) <= ZQ_MAX_PIPE_BYTES);
}

// True when `table` with `record` as entry `channel` stays within every ceiling.
bool within_ceilings(const transfer_table &table, uint32_t channel, const ZQ_TRANSFER_PARAMS &record) {
    if (!within_pipe_ceilings(record.in_params) || !within_pipe_ceilings(record.out_params))
        return false;
    uint64_t total = 0;
    for (uint32_t i = 0; i < table.size(); ++i) {
        const ZQ_TRANSFER_PARAMS &entry = i == channel ? record : table[i];
        total += pool_bytes(entry.in_params) + pool_bytes(entry.out_params);
    }
    return total <= ZQ_MAX_TABLE_BYTES;
}

} // namespace

void apply_pipe_defaults(ZQ_PIPE_PARAMS &params) {
    if (params.urb_count < 2)
        params.urb_count = 8;
    if (params.buf_count < 2)
        params.buf_count = 256;
    if (params.buf_size < 512)
        params.buf_size = 32768;
}

transfer_table take_transfer_params() {
    transfer_table result{};
    {
        std::lock_guard<std::mutex> guard(table_lock);
        if (table) {
            result = *table;
            table.reset();
        }
    }
    for (auto &entry : result) {
        apply_pipe_defaults(entry.in_params);
        apply_pipe_defaults(entry.out_params);
    }
    return result;
}

ZQ_STATUS store_transfer_params(const ZQ_TRANSFER_PARAMS *params, uint32_t channel) {
    if (channel == 4)
        channel = 0;
    std::lock_guard<std::mutex> guard(table_lock);
    if (!table) {
        table = std::make_unique<transfer_table>();
        std::memset(table.get(), 0, sizeof(transfer_table));
    }
    if (params == nullptr)
        return ZQ_BAD_ARGUMENT;
    if (channel > 4 || params->wStructSize != sizeof(ZQ_TRANSFER_PARAMS)) {
        log_message(1, "wStructSize:%d is not correct, expected:%zu\r\n", params->wStructSize,
                    sizeof(ZQ_TRANSFER_PARAMS));
        return ZQ_BAD_ARGUMENT;
    }
    // Refused before anything is allocated: the table decides how much memory an open takes.
    if (!within_ceilings(*table, channel, *params)) {
        log_message(1, "Transfer parameters of channel %u exceed the memory ceilings\r\n", channel);
        return ZQ_BAD_ARGUMENT;
    }
    std::memcpy(&(*table)[channel], params, sizeof(ZQ_TRANSFER_PARAMS));
    return ZQ_SUCCESS;
}

} // namespace zq
