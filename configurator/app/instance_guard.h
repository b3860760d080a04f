// SPDX-License-Identifier: MIT
// One running copy of the configurator per user: a lock on the file "orvane" in the user's
// runtime directory. That is $XDG_RUNTIME_DIR when it is the user's own private directory, and
// /tmp/orvane-<uid> otherwise, which is created with mode 0700 and used only when it is a
// directory of the user's that no one else can write. The lock is held for the life of the guard
// and released by the system when the process ends, however it ends.
#pragma once

#include <filesystem>
#include <string>

namespace orvane {

class InstanceGuard {
public:
    enum class State {
        kAcquired, // this copy runs
        kRunning,  // another copy of this user runs
        kRefused,  // the lock cannot be taken safely, or another user holds it
    };

    // Takes the lock in `directory`, which is checked (and created) first.
    explicit InstanceGuard(const std::filesystem::path &directory);
    InstanceGuard(); // in LockDirectory()
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard &) = delete;
    InstanceGuard &operator=(const InstanceGuard &) = delete;

    State state() const { return state_; }
    bool acquired() const { return state_ == State::kAcquired; }
    // What to tell the user when the lock was not acquired.
    const std::string &reason() const { return reason_; }
    const std::filesystem::path &directory() const { return directory_; }

    static constexpr const char *kLockName = "orvane";

private:
    std::filesystem::path directory_;
    State state_ = State::kRefused;
    std::string reason_;
    int fd_ = -1;
};

// $XDG_RUNTIME_DIR when it is set to a directory of this user that no one else can write,
// otherwise /tmp/orvane-<uid>.
std::filesystem::path LockDirectory();

} // namespace orvane
