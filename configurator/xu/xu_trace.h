// SPDX-License-Identifier: MIT
// The trace file "uvc_xu.txt" of the extension-unit switch: opened for appending for one probe or
// request and closed after it, in the user's state directory next to the log, as a private file
// (mode 0600, never through a symbolic link); standard error when it cannot be opened.
#pragma once

#include <cstdio>
#include <filesystem>

namespace orvane {

class XuTrace {
public:
    XuTrace();
    ~XuTrace();
    XuTrace(const XuTrace &) = delete;
    XuTrace &operator=(const XuTrace &) = delete;

    void Write(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // "------------- [YYYY-MM-DD hh:mm:ss:mmm] ------------------------ "
    void WriteHeader();

    static constexpr const char *kFileName = "uvc_xu.txt";
    // Where the trace goes: the state directory's uvc_xu.txt.
    static std::filesystem::path Path();

private:
    std::FILE *file_;
};

} // namespace orvane
