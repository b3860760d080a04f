// SPDX-License-Identifier: MIT
// Collects hotplug announcements from the library's client threads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "zq312.h"

namespace zqtest {

struct announcement {
    uint64_t key;
    bool arrived;
    std::string serial;
    std::string product;
    uint32_t status_bits;
};

class hotplug_recorder {
public:
    // `context` must be the recorder given at registration, and it has to outlive every
    // announcement still running.
    static void callback(uint64_t key, ZQ_DEVICE_INFO *info, int32_t arrived, void *context) {
        auto *self = static_cast<hotplug_recorder *>(context);
        std::lock_guard<std::mutex> guard(self->lock_);
        // The texts are copied into strings, so nothing recorded points into `info` once the call
        // returns.
        self->calls_.push_back({key, arrived != 0, info->serial_text, info->product_text, info->status_bits});
    }
    // Returns a copy taken under the lock, so a test can walk it while further announcements are
    // being added.
    std::vector<announcement> calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    size_t count(bool arrived) const {
        std::lock_guard<std::mutex> guard(lock_);
        size_t n = 0;
        for (const auto &c : calls_)
            n += c.arrived == arrived ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex lock_;
    std::vector<announcement> calls_;
};

} // namespace zqtest
