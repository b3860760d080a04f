// SPDX-License-Identifier: MIT
// A FIFO that is readable while a usbfs descriptor has something to report to poll(): the
// emulation keeps one byte in it while that holds and takes it out again once it no longer
// does, so a program that polls the FIFO sleeps exactly when poll() on the kernel's node
// would (see usbfs_node_requests.h).
#pragma once

#include <string>

namespace vchip {

class reap_signal {
public:
    // Creates the FIFO at `path` (a stale one there is replaced); valid() says whether it worked.
    explicit reap_signal(std::string path);
    ~reap_signal();
    reap_signal(const reap_signal &) = delete;
    reap_signal &operator=(const reap_signal &) = delete;

    bool valid() const { return fd_ >= 0; }
    const std::string &path() const { return path_; }
    // Readable from now on (true) or not (false).
    void set(bool ready);

private:
    std::string path_;
    int fd_ = -1;
    bool ready_ = false;
};

} // namespace vchip
