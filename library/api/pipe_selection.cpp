// SPDX-License-Identifier: MIT
#include "library/api/pipe_selection.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "library/device/dev_handle.h"
#include "library/api/handle_lookup.h"
#include "library/pipes/pipe.h"

namespace zq {
namespace {

// Two counts of exports under way and a phase that says which count new exports join.  A
// close flips the phase and waits for the old count to drop to zero: the exports in it are
// the only ones that can have seen the handle before the close took it away.
std::atomic<uint32_t> export_phase{0};
std::atomic<int> exports_under_way[2];
std::mutex waiting_closes;

} // namespace

pipe_export_scope::pipe_export_scope() {
    for (;;) {
        const uint32_t phase = export_phase.load(std::memory_order_seq_cst);
        slot_ = static_cast<int>(phase & 1u);
        exports_under_way[slot_].fetch_add(1, std::memory_order_seq_cst);
        if (export_phase.load(std::memory_order_seq_cst) == phase)
            return;
        exports_under_way[slot_].fetch_sub(1, std::memory_order_seq_cst);
    }
}

void pipe_export_scope::leave() {
    if (slot_ < 0)
        return;
    exports_under_way[slot_].fetch_sub(1, std::memory_order_seq_cst);
    slot_ = -1;
}

void wait_for_pipe_exports_under_way() {
    const std::lock_guard<std::mutex> guard(waiting_closes);
    const uint32_t old = export_phase.fetch_add(1, std::memory_order_seq_cst) & 1u;
    // The exports in the old count are on their way through a few checks, or run a short
    // pipe management call: yield first, then sleep in small steps.
    for (int round = 0; exports_under_way[old].load(std::memory_order_seq_cst) != 0; ++round) {
        if (round < 100)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

dev_handle *verified_handle(ZQ_HANDLE value) {
    if (value == nullptr)
        return nullptr;
    return open_handle(obtain_session(), value);
}

selected_pipe select_pipe(dev_handle *handle, uint8_t channel, pipe_side side, bool need_setup) {
    selected_pipe result;
    if (channel >= handle->channel_count)
        return result;
    channel_record &record = handle->channels[channel];
    pipe *p = side == pipe_side::in ? record.in_pipe.get() : record.out_pipe.get();
    if (p == nullptr || (need_setup && p->get_ep_addr() == 0))
        return result;
    result.status = ZQ_SUCCESS;
    result.p = p;
    result.channel = &record;
    return result;
}

selected_pipe select_pipe_by_endpoint(dev_handle *handle, uint8_t endpoint, bool need_setup) {
    return select_pipe(handle, handle->endpoint_to_channel(endpoint),
                       (endpoint & 0x80) != 0 ? pipe_side::in : pipe_side::out, need_setup);
}

} // namespace zq
