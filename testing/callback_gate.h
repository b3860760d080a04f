// SPDX-License-Identifier: MIT
// The way in for callbacks that other threads make into an object that may go meanwhile:
// umockdev emits a node's ioctls on its handler thread, and a client object is finalized on
// whichever thread drops it last, both possibly after the object that served them is gone.  The
// callbacks hold the gate (a shared_ptr) instead of the object; the object closes the gate before
// it goes, which waits for the callbacks inside and turns every later one away.
#pragma once

#include <condition_variable>
#include <mutex>

namespace vchip {

class callback_gate {
public:
    // One callback's passage: granted while the gate is open, for as long as the pass lives.
    // Passes may nest (a callback that leads to another one on the same thread).
    class pass {
    public:
        explicit pass(callback_gate &gate);
        ~pass();
        pass(const pass &) = delete;
        pass &operator=(const pass &) = delete;
        explicit operator bool() const { return granted_; }

    private:
        callback_gate &gate_;
        bool granted_;
    };

    // Waits for the callbacks that passed to leave; no pass is granted from then on.  Not from a
    // callback that holds a pass.
    void close();

private:
    std::mutex lock_;
    std::condition_variable left_;
    bool open_ = true;
    unsigned inside_ = 0;
};

} // namespace vchip
