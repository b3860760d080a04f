// SPDX-License-Identifier: MIT
#include "configurator/app/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "configurator/app/private_files.h"

namespace orvane {

namespace {

// lstat() does not follow a symbolic link, so a link to a suitable directory is refused. Modes
// 0700 and 0755 pass; 0775 has the group write bit and does not.
bool IsOwnPrivateDirectory(const char *path) {
    struct stat st {};
    return path != nullptr && *path == '/' && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

// Only picks the path; the guard's constructor creates and checks it. Copies exclude each other
// when they arrive at the same directory.
std::filesystem::path LockDirectory() {
    if (const char *dir = std::getenv("XDG_RUNTIME_DIR"); IsOwnPrivateDirectory(dir))
        return dir;
    return std::filesystem::path("/tmp") / ("orvane-" + std::to_string(geteuid()));
}

InstanceGuard::InstanceGuard() : InstanceGuard(LockDirectory()) {}

InstanceGuard::InstanceGuard(const std::filesystem::path &directory) : directory_(directory) {
    if (auto why = PreparePrivateDirectory(directory)) {
        // state_ starts as kRefused, so the early returns need to set just the reason.
        reason_ = "the lock directory cannot be used: " + *why + ".";
        return;
    }
    const std::filesystem::path lock = directory / kLockName;
    std::string why;
    fd_ = OpenPrivateFile(lock, O_RDWR | O_CREAT, &why);
    if (fd_ < 0) {
        // A lock file of another user: orvane runs, or ran, as that user with this directory.
        reason_ = "the lock cannot be taken: " + why + "; orvane may be running as that user.";
        return;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting for the other copy to end. The
    // lock lasts as long as the descriptor, which is why fd_ stays open.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
        state_ = State::kRunning;
        reason_ = "orvane is already running for this user (it holds the lock \"" + lock.string() + "\").";
        return;
    }
    state_ = State::kAcquired;
}

// Closing releases the lock. The file stays: if it were removed, one copy could lock a new file
// while another still held the old one.
InstanceGuard::~InstanceGuard() {
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace orvane
