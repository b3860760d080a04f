// SPDX-License-Identifier: MIT
// The pipe's engine lock: a mutex that first spins briefly.  Its holders run for well under a
// microsecond (a queue move and a submission), so a contender usually gets it by spinning,
// without the two system calls of sleeping and being woken.
#pragma once

#include <mutex>

namespace zq {

class engine_mutex {
public:
    void lock() {
        for (int spin = 0; spin < 100; ++spin) {
            if (mutex_.try_lock())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        mutex_.lock();
    }
    bool try_lock() {
        return mutex_.try_lock();
    }
    void unlock() {
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
};

} // namespace zq
