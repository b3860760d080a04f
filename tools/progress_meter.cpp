// SPDX-License-Identifier: MIT
#include "tools/progress_meter.h"

namespace zqtools {

// A terminal gets the rewritten line even when progress was not requested; the request matters
// only for other outputs.
progress_style choose_progress_style(bool requested, bool error_output_is_terminal) {
    if (error_output_is_terminal)
        return progress_style::terminal_line;
    return requested ? progress_style::plain_lines : progress_style::none;
}

progress_meter::progress_meter(FILE *err, progress_style style, std::string what, uint64_t total)
    : err_(err), style_(style), what_(std::move(what)), total_(total) {}

// Uses decimal megabytes, unlike the MiB amounts in update(): 25000000 bytes in 2 seconds give
// "12.5 MB/s". Zero seconds give 0.0 instead of a division by zero.
std::string rate_text(uint64_t bytes, double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB/s",
                  seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
    return text;
}

void progress_meter::update(uint64_t done) {
    if (style_ == progress_style::none)
        return;
    const auto now = clock::now();
    const auto interval = style_ == progress_style::terminal_line ? std::chrono::milliseconds(250)
                                                                  : std::chrono::milliseconds(1000);
    // last_ begins at the construction time, so a transfer shorter than one interval shows
    // nothing. The final call gets no exception either, so the last line shown may stop short of
    // 100%.
    if (now - last_ < interval)
        return;
    last_ = now;
    // Measured from construction, so the rate is the average of the whole transfer and not the
    // current speed.
    const double seconds = std::chrono::duration<double>(now - start_).count();
    char line[160];
    if (total_ != 0)
        std::snprintf(line, sizeof line, "%s: %.1f of %.1f MiB (%.0f%%), %s", what_.c_str(),
                      static_cast<double>(done) / 1048576.0, static_cast<double>(total_) / 1048576.0,
                      100.0 * static_cast<double>(done) / static_cast<double>(total_),
                      rate_text(done, seconds).c_str());
    else
        std::snprintf(line, sizeof line, "%s: %.1f MiB, %s", what_.c_str(),
                      static_cast<double>(done) / 1048576.0, rate_text(done, seconds).c_str());
    if (style_ == progress_style::terminal_line) {
        // Returns to the first column and erases to the end of the line, so a shorter text leaves
        // no remains of a longer one. No newline follows, hence the flush below.
        std::fprintf(err_, "\r\033[K%s", line);
        shown_ = true;
    } else {
        std::fprintf(err_, "%s\n", line);
    }
    std::fflush(err_);
}

void progress_meter::clear() {
    // Set only by the terminal style, so plain lines are left alone and a second call, such as the
    // destructor's, does nothing.
    if (shown_) {
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
        shown_ = false;
    }
}

} // namespace zqtools
