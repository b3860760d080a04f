// SPDX-License-Identifier: MIT
// Logger: the configurator's log file "orvane.log".
//
// Opened once at start-up in the user's state directory ($XDG_STATE_HOME/orvane, else
// ~/.local/state/orvane) and rotated there when it has reached 10 MiB. The log is private: it is
// created with mode 0600 in a directory of mode 0700, and a log that is a symbolic link or
// belongs to another user is never opened (the entries then go to standard output only, where
// they are echoed). Every entry is one line ending in "\r\n", flushed at once; time-stamped
// entries carry the local time and the writer's thread id. Safe to use from any thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace orvane {

class Logger {
public:
    static constexpr const char *kFileName = "orvane.log";
    static constexpr std::uintmax_t kRotateSize = 10485760; // 10 MiB: rotated from this size on

    // Opens kFileName in `directory`; falls back to `fallback_directory` (created when missing)
    // when the first cannot be opened. Both empty: standard output only.
    Logger(std::filesystem::path directory, std::filesystem::path fallback_directory);
    // The user's state directory, created when missing.
    Logger();
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // Formats the message (printf style) and appends it. A raw entry is written without the time
    // stamp; echo also prints it to standard output.
    void Log(bool raw, bool echo, const char *format, ...) __attribute__((format(printf, 4, 5)));
    void LogV(bool raw, bool echo, const char *format, std::va_list args);

    // Renames the open log to "<name>-YYYYMMDD-HHMMSSmmm.txt" and opens a fresh one.
    void InternalHandleMaxFileSizeReached();

    bool is_open() const { return file_ != nullptr; }
    const std::filesystem::path &path() const { return path_; }
    // Why the log is not open, when it is not.
    const std::string &problem() const { return problem_; }

private:
    bool OpenAt(const std::filesystem::path &directory);
    bool OpenFile();

    std::FILE *file_ = nullptr;
    std::mutex lock_;
    std::filesystem::path path_;
    std::string problem_;
};

// The fallback directory: $XDG_STATE_HOME/orvane, or ~/.local/state/orvane.
std::filesystem::path DefaultStateDirectory();

} // namespace orvane
