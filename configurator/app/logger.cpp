// SPDX-License-Identifier: MIT
#include "configurator/app/logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "configurator/app/private_files.h"

namespace orvane {

namespace {

// std::tm stops at whole seconds, so the milliseconds are kept beside it.
struct LocalTime {
    std::tm tm{};
    int millisecond = 0;
};

LocalTime Now() {
    // Both parts come from one clock reading, so the milliseconds belong to the second they are
    // printed with: 1574786367042 ms since the epoch gives 42.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    LocalTime t;
    localtime_r(&seconds, &t.tm);
    t.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return t;
}

} // namespace

// A relative XDG_STATE_HOME is ignored and HOME is tried next. An empty result means that there is
// no place for a log.
std::filesystem::path DefaultStateDirectory() {
    if (const char *state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return std::filesystem::path(state) / "orvane";
    }
    if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "state" / "orvane";
    }
    return {};
}

Logger::Logger() : Logger(std::filesystem::path(), DefaultStateDirectory()) {}

// Tries `directory` as it is, without creating it, then the fallback. If neither opens, file_
// stays null, problem_ says why, and LogV() still echoes.
Logger::Logger(std::filesystem::path directory, std::filesystem::path fallback_directory) {
    if (directory.empty() && fallback_directory.empty())
        problem_ = "no state directory (neither XDG_STATE_HOME nor HOME is set)";
    if (!directory.empty() && OpenAt(directory))
        return;
    if (!fallback_directory.empty()) {
        if (auto why = PreparePrivateDirectory(fallback_directory)) {
            problem_ = *why;
            return;
        }
        OpenAt(fallback_directory);
    }
}

Logger::~Logger() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool Logger::OpenAt(const std::filesystem::path &directory) {
    path_ = directory / kFileName;
    if (!OpenFile())
        return false;
    // The position has to be moved to the end for ftell() to give the file size. A log of 10485760
    // bytes is rotated, one of 10485759 is not. LogV() does not check the size.
    std::fseek(file_, 0, SEEK_END);
    const long size = std::ftell(file_);
    // ftell() gives -1 on failure; cast to unsigned that would be a huge size, so the sign is
    // tested first.
    if (size >= 0 && static_cast<std::uintmax_t>(size) >= kRotateSize)
        InternalHandleMaxFileSizeReached();
    return true;
}

// Appending and reading, never through a symbolic link; another writer holding the file makes
// the open fail.
bool Logger::OpenFile() {
    const int fd = OpenPrivateFile(path_, O_RDWR | O_APPEND | O_CREAT, &problem_);
    if (fd < 0)
        return false;
    // The lock belongs to the open file and ends when file_ is closed.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        problem_ = "\"" + path_.string() + "\" is in use by another copy of the program";
        ::close(fd);
        return false;
    }
    // From here the stream owns the descriptor, and fclose() closes both. Before this point each
    // failure has to close fd itself.
    file_ = fdopen(fd, "a+");
    if (file_ == nullptr) {
        ::close(fd);
        return false;
    }
    problem_.clear();
    return true;
}

void Logger::InternalHandleMaxFileSizeReached() {
    // Closing first flushes the stream and gives up its lock; OpenFile() then locks the new file.
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    const LocalTime t = Now();
    char rotated[4096];
    // Gives for example "orvane.log-20191126-163927042.txt" next to the log.
    std::snprintf(rotated, sizeof rotated, "%s-%04d%02d%02d-%02d%02d%02d%03d.txt", path_.c_str(),
                  t.tm.tm_year + 1900, t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec,
                  t.millisecond);
    if (std::rename(path_.c_str(), rotated) != 0) {
        std::printf("Logger::InternalHandleMaxFileSizeReached _trename failed! %d\n", errno);
    }
    std::printf("Logger::InternalHandleMaxFileSizeReached _trename\n");
    // The name is free after a successful rename, so O_CREAT makes an empty file. After a failed
    // one the old log is opened again and appended to.
    OpenFile();
}

void Logger::Log(bool raw, bool echo, const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    LogV(raw, echo, format, args);
    va_end(args);
}

void Logger::LogV(bool raw, bool echo, const char *format, std::va_list args) {
    // Held over the echo and the file write, so lines from different threads do not mix in either
    // output.
    std::lock_guard<std::mutex> hold(lock_);
    char message[1024];
    // Text beyond 1023 characters is cut. The line ending is added afterwards, so a cut entry
    // still ends in "\r\n".
    std::vsnprintf(message, sizeof message, format, args);
    std::string line(message);
    line += "\r\n";
    if (echo) {
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
    if (file_ == nullptr)
        return;
    if (raw) {
        // The line is written as data, not as a format: a '%' that came from an argument must not
        // be interpreted again.
        std::fputs(line.c_str(), file_);
    } else {
        const LocalTime t = Now();
        // The prefix looks like "[2019-11-26 16:39:27:042][004242] ".
        std::fprintf(file_, "[%d-%02d-%02d %02d:%02d:%02d:%03d][%06u] %s", t.tm.tm_year + 1900,
                     t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec, t.millisecond,
                     static_cast<unsigned>(syscall(SYS_gettid)), line.c_str());
    }
    std::fflush(file_);
}

} // namespace orvane
