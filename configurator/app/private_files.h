// SPDX-License-Identifier: MIT
// Files the configurator keeps for one user (its log, its trace, its lock): created with mode
// 0600 in directories it creates with mode 0700, never opened through a symbolic link, and used
// only when they belong to the user. A file or directory planted by someone else is refused with
// the reason, never followed or appended to.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// Creates `directory` with its missing parents (mode 0700) and checks it: a directory, not a
// symbolic link, owned by this user, writable by no one else. Nothing when it may be used,
// otherwise why not.
std::optional<std::string> PreparePrivateDirectory(const std::filesystem::path &directory);

// Opens `path` with `flags` (O_CREAT creates it with mode 0600), refusing a symbolic link and
// anything but a regular file owned by this user. The descriptor, or -1 with *reason set.
int OpenPrivateFile(const std::filesystem::path &path, int flags, std::string *reason);

// "root", or "uid 1234" when the user has no name.
std::string UserName(uid_t uid);

} // namespace orvane
