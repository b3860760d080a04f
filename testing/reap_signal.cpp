// SPDX-License-Identifier: MIT
#include "testing/reap_signal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vchip {

reap_signal::reap_signal(std::string path) : path_(std::move(path)) {
    if (mkfifo(path_.c_str(), 0600) != 0 && errno == EEXIST) {
        unlink(path_.c_str());
        if (mkfifo(path_.c_str(), 0600) != 0)
            return;
    }
    // Open for both reading and writing: writing never waits for a reader, and the emulation
    // can take its byte back out.
    fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

reap_signal::~reap_signal() {
    if (fd_ >= 0)
        close(fd_);
    unlink(path_.c_str());
}

void reap_signal::set(bool ready) {
    if (fd_ < 0 || ready == ready_)
        return;
    char byte = 0;
    const ssize_t moved = ready ? write(fd_, &byte, 1) : read(fd_, &byte, 1);
    if (moved == 1)
        ready_ = ready;
}

} // namespace vchip
