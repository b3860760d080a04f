// SPDX-License-Identifier: MIT
#include "library/pipes/pipe_export_scope.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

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

} // namespace zq
