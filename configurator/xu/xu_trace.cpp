// SPDX-License-Identifier: MIT
#include "configurator/xu/xu_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <ctime>
#include <string>

#include "configurator/app/logger.h"
#include "configurator/app/private_files.h"

namespace orvane {

namespace {

// Opens, writes and closes the trace stream of one probe or request. OpenTrace returns null on
// failure and the constructor then falls back to standard error, so file_ is never null and Write
// needs no check. Write flushes after each call, so text already written survives a crash of the
// process.
std::FILE *OpenTrace() {
    const std::filesystem::path directory = DefaultStateDirectory();
    if (directory.empty())
        return nullptr;
    std::string reason;
    int fd = -1;
    if (auto why = PreparePrivateDirectory(directory)) {
        reason = *why;
    } else {
        // If either step fails, fd stays negative and reason says why, so one message below serves
        // both.
        fd = OpenPrivateFile(directory / XuTrace::kFileName, O_WRONLY | O_APPEND | O_CREAT, &reason);
    }
    if (fd < 0) {
        std::fprintf(stderr, "orvane: tracing to standard error: %s\n", reason.c_str());
        return nullptr;
    }
    // The stream takes over fd only on success; after a failure fd must be closed here.
    std::FILE *file = fdopen(fd, "a");
    if (file == nullptr)
        ::close(fd);
    return file;
}

} // namespace

std::filesystem::path XuTrace::Path() {
    return DefaultStateDirectory() / kFileName;
}

XuTrace::XuTrace() : file_(OpenTrace()) {
    if (file_ == nullptr)
        file_ = stderr;
}

XuTrace::~XuTrace() {
    // Standard error belongs to the whole process and must stay open.
    if (file_ != stderr)
        std::fclose(file_);
}

void XuTrace::Write(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
    std::fflush(file_);
}

void XuTrace::WriteHeader() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm t{};
    localtime_r(&seconds, &t);
    // Keeps the part below one second: 1700000000123 ms gives 123.
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    Write("------------- [%d-%02d-%02d %02d:%02d:%02d:%03d] ------------------------ \n", t.tm_year + 1900,
          t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms);
}

} // namespace orvane
