// SPDX-License-Identifier: MIT
// Progress of a long transfer on standard error.  On a terminal one line is rewritten in place;
// with --progress on anything else (a log file, a pipe) a plain line is added about once a second;
// otherwise nothing is shown, so logs never fill with carriage returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zqtools {

enum class progress_style { none, terminal_line, plain_lines };

progress_style choose_progress_style(bool requested, bool error_output_is_terminal);

class progress_meter {
public:
    // total 0: no known end.
    progress_meter(FILE *err, progress_style style, std::string what, uint64_t total);
    ~progress_meter() { clear(); }
    void update(uint64_t done);
    // Removes the terminal line before a summary is printed.
    void clear();

private:
    using clock = std::chrono::steady_clock;
    FILE *err_;
    progress_style style_;
    std::string what_;
    uint64_t total_;
    clock::time_point start_ = clock::now();
    clock::time_point last_ = start_;
    bool shown_ = false;
};

// "12.5 MB/s" from bytes and seconds.
std::string rate_text(uint64_t bytes, double seconds);

} // namespace zqtools
