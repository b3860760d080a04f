// SPDX-License-Identifier: MIT
#include "testing/callback_gate.h"

namespace vchip {

// Counts the callbacks inside under one mutex: a pass is counted only while the gate is open, and
// close() shuts the gate first, then waits for that count to reach zero.
callback_gate::pass::pass(callback_gate &gate) : gate_(gate) {
    std::lock_guard<std::mutex> guard(gate_.lock_);
    granted_ = gate_.open_;
    if (granted_)
        ++gate_.inside_;
}

callback_gate::pass::~pass() {
    if (!granted_)
        return;
    std::lock_guard<std::mutex> guard(gate_.lock_);
    if (--gate_.inside_ == 0)
        gate_.left_.notify_all();
}

void callback_gate::close() {
    std::unique_lock<std::mutex> guard(lock_);
    open_ = false;
    left_.wait(guard, [this] { return inside_ == 0; });
}

} // namespace vchip
