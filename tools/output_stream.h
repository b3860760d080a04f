// SPDX-License-Identifier: MIT
// An output whose every write, flush and close is checked.  The first failure is kept with the
// system's reason ("No space left on device", "Broken pipe"); later writes are dropped, and
// finish() reports it, so a full disk or a closed pipe becomes an error instead of a silent loss.
#pragma once

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace zqtools {

class output_stream {
public:
    // Standard output.  finish() closes it.
    output_stream();
    // Creates or truncates `path` ("-" is standard output).  On failure the stream is failed().
    // remove_on_failure: a regular file that finish() cannot complete is deleted, so no truncated
    // record is left behind (a device or a pipe is never removed).
    static std::unique_ptr<output_stream> to_file(const std::string &path, bool remove_on_failure);
    // Opens `path` for appending (a log), creating it when it does not exist; never removed.
    static std::unique_ptr<output_stream> append_to(const std::string &path);
    ~output_stream();
    output_stream(const output_stream &) = delete;
    output_stream &operator=(const output_stream &) = delete;

    bool write(const void *data, size_t size);
    bool put(std::string_view text) { return write(text.data(), text.size()); }
    bool print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    bool flush();
    // Flushes and closes.  True when every byte reached its place.
    bool finish();

    bool failed() const { return !error_.empty(); }
    // "cannot write to standard output: No space left on device"
    const std::string &error() const { return error_; }
    // The failure is a pipe whose reader went away (EPIPE), as when the output goes to
    // 'head': the tool then ends quietly, as other command-line tools do.
    bool reader_gone() const { return error_number_ == EPIPE; }
    const std::string &name() const { return name_; }
    bool is_terminal() const;

private:
    output_stream(FILE *file, std::string name, bool owned, bool remove_on_failure);
    void fail(const char *what, int error_number);

    FILE *file_;
    std::string name_;
    std::string path_;
    bool owned_;
    bool remove_on_failure_;
    bool finished_ = false;
    std::string error_;
    int error_number_ = 0;
};

} // namespace zqtools
