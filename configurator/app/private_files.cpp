// SPDX-License-Identifier: MIT
#include "configurator/app/private_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane {

namespace {

std::string Quoted(const std::filesystem::path &path) {
    return "\"" + path.string() + "\"";
}

// Why an existing path may not be used as this user's own; nothing when it may.
std::optional<std::string> NotOwnPrivate(const std::filesystem::path &path, const struct stat &st,
                                         bool directory) {
    // Tells a link apart when `st` comes from lstat(). With fstat() the link has already been
    // resolved or refused.
    if (S_ISLNK(st.st_mode))
        return Quoted(path) + " is a symbolic link";
    if (directory && !S_ISDIR(st.st_mode))
        return Quoted(path) + " is not a directory";
    if (!directory && !S_ISREG(st.st_mode))
        return Quoted(path) + " is not a regular file";
    if (st.st_uid != geteuid())
        return Quoted(path) + " belongs to user " + UserName(st.st_uid);
    // Looks at write permission alone: 0644 passes, 0664 does not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Quoted(path) + " can be written by other users";
    return std::nullopt;
}

} // namespace

// getpwuid_r() returns 0 with a null `found` for an unknown uid, so both are tested. The name lies
// in `buffer` and is copied into the returned string before the buffer goes away.
std::string UserName(uid_t uid) {
    char buffer[4096];
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

std::optional<std::string> PreparePrivateDirectory(const std::filesystem::path &directory) {
    if (directory.empty())
        return std::string("no directory was given");
    // Create what is missing, parents first, each with mode 0700.
    std::filesystem::path partial;
    // For "/tmp/orvane-1000" this tries "/", "/tmp" and "/tmp/orvane-1000". EEXIST is accepted for
    // each, whatever kind of file is there.
    for (const auto &part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot create " + Quoted(partial) + ": " + std::strerror(errno);
        }
    }
    struct stat st {};
    // Checks the last directory, whether it was just made or already there. Its parents are not
    // examined.
    if (::lstat(directory.c_str(), &st) != 0)
        return "cannot examine " + Quoted(directory) + ": " + std::strerror(errno);
    return NotOwnPrivate(directory, st, true);
}

// On success the caller owns the descriptor and has to close it. O_NOFOLLOW concerns the last part
// of the path; links in its parent directories are followed.
int OpenPrivateFile(const std::filesystem::path &path, int flags, std::string *reason) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        // lstat() and the calls after it can overwrite errno, so the error from open() is kept for
        // the message.
        const int error = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            // Gives a clearer reason when the file itself explains the failure, such as "is a
            // symbolic link" instead of the system's error text.
            if (auto why = NotOwnPrivate(path, st, false)) {
                *reason = *why;
                return -1;
            }
        }
        *reason = "cannot open " + Quoted(path) + ": " + std::strerror(error);
        return -1;
    }
    struct stat st {};
    // Examines the open descriptor, not the path, so the result holds for the file that will be
    // used even if the name is changed meanwhile.
    if (::fstat(fd, &st) != 0) {
        *reason = "cannot examine " + Quoted(path) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (auto why = NotOwnPrivate(path, st, false)) {
        *reason = *why;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace orvane
