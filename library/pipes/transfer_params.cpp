// SPDX-License-Identifier: MIT
#include "library/pipes/transfer_params.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "library/base/log.h"

namespace zq {
namespace {

// Guards table and table_version. The ceiling helpers don't lock: store_transfer_params calls them
// with this non-recursive mutex already held.
std::mutex table_lock;
// Null until the first store and again after a matching release; a copy made then holds only
// defaults.
std::unique_ptr<transfer_table> table;
uint64_t table_version = 0; // counts the settings; guarded by table_lock

// The memory one pipe's pool would take, defaults applied; a disabled pipe takes none.
uint64_t pool_bytes(ZQ_PIPE_PARAMS block) {
    apply_pipe_defaults(block);
    // Widened before multiplying, so a large pool can't wrap to a small one. The defaults give 256
    // * 32768 = 8388608 bytes.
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
        // The new record stands in for the stored one, so replacing a channel's settings doesn't
        // count that channel twice.
        const ZQ_TRANSFER_PARAMS &entry = i == channel ? record : table[i];
        total += pool_bytes(entry.in_params) + pool_bytes(entry.out_params);
    }
    return total <= ZQ_MAX_TABLE_BYTES;
}

} // namespace

void apply_pipe_defaults(ZQ_PIPE_PARAMS &params) {
    // Each field is judged alone, and a low value becomes the default rather than the minimum: a
    // urb_count of 1 turns into 8, while 2 stays.
    if (params.urb_count < 2)
        params.urb_count = 8;
    if (params.buf_count < 2)
        params.buf_count = 256;
    if (params.buf_size < 512)
        params.buf_size = 32768;
}

transfer_table_copy copy_transfer_params() {
    transfer_table_copy result{};
    {
        std::lock_guard<std::mutex> guard(table_lock);
        if (table)
            result.entries = *table;
        // Read under the same lock as the entries, so the version names exactly the settings
        // copied.
        result.version = table_version;
    }
    // Defaults go into the copy only, so this needs no lock and the table keeps the values as they
    // were given.
    for (auto &entry : result.entries) {
        apply_pipe_defaults(entry.in_params);
        apply_pipe_defaults(entry.out_params);
    }
    return result;
}

void release_transfer_params(uint64_t version) {
    std::lock_guard<std::mutex> guard(table_lock);
    // A store made since the copy keeps its settings: copied at version 3, stored again as 4, a
    // release of 3 leaves the table. The count survives a reset, so an old version can't match
    // later settings.
    if (version == table_version)
        table.reset();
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
    if (channel > 4) {
        log_message(
            1, "Transfer parameters for channel %u refused: the channels are 0 to 3 (4 stands for 0)\r\n",
            channel);
        return ZQ_BAD_ARGUMENT;
    }
    if (params->wStructSize != sizeof(ZQ_TRANSFER_PARAMS)) {
        log_message(1, "Transfer parameters for channel %u refused: wStructSize is %u, expected %zu\r\n",
                    channel, static_cast<unsigned>(params->wStructSize), sizeof(ZQ_TRANSFER_PARAMS));
        return ZQ_BAD_ARGUMENT;
    }
    // Refused before anything is allocated: the table decides how much memory an open takes.
    if (!within_ceilings(*table, channel, *params)) {
        log_message(1, "Transfer parameters of channel %u exceed the memory ceilings\r\n", channel);
        return ZQ_BAD_ARGUMENT;
    }
    std::memcpy(&(*table)[channel], params, sizeof(ZQ_TRANSFER_PARAMS));
    // Refused calls return before this, so only a stored record makes earlier copies' versions
    // stale.
    ++table_version;
    return ZQ_SUCCESS;
}

} // namespace zq
