// SPDX-License-Identifier: MIT
#include "tools/output_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace zqtools {

// Not owned, so the destructor leaves stdout open; only finish() closes it.
output_stream::output_stream() : output_stream(stdout, "standard output", false, false) {}

output_stream::output_stream(FILE *file, std::string name, bool owned, bool remove_on_failure)
    : file_(file), name_(std::move(name)), owned_(owned), remove_on_failure_(remove_on_failure) {}

// The result is never null: a failed open gives a stream with error_ set, so callers test failed()
// instead of the pointer.
std::unique_ptr<output_stream> output_stream::to_file(const std::string &path, bool remove_on_failure) {
    if (path == "-")
        return std::unique_ptr<output_stream>(new output_stream());
    FILE *file = std::fopen(path.c_str(), "wb");
    // Saved at once, because building the stream and its strings may change errno before the
    // message is made.
    const int error_number = errno;
    std::unique_ptr<output_stream> out(new output_stream(file, path, file != nullptr, remove_on_failure));
    struct stat status {};
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode))
        out->path_ = path; // only a regular file is ever removed, never a device or a pipe
    else if (file == nullptr)
        out->error_ = "cannot create " + path + ": " + std::strerror(error_number);
    return out;
}

// path_ stays empty here, and remove_on_failure is false, so finish() leaves the log in place even
// after a failed write.
std::unique_ptr<output_stream> output_stream::append_to(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "ab");
    const int error_number = errno;
    std::unique_ptr<output_stream> out(new output_stream(file, path, file != nullptr, false));
    if (file == nullptr)
        out->error_ = "cannot open " + path + " to append to it: " + std::strerror(error_number);
    return out;
}

// Covers a stream dropped without finish(): the file is closed, but the result of the close is
// lost and nothing is removed. Call finish() to learn whether the data was written.
output_stream::~output_stream() {
    if (!finished_ && owned_ && file_ != nullptr)
        std::fclose(file_);
}

// Keeps only the first failure, since a later one, such as the close after a failed flush, is
// often just its consequence. reader_gone() depends on the number stored here.
void output_stream::fail(const char *what, int error_number) {
    if (!error_.empty())
        return;
    error_ = std::string("cannot ") + what + " " + name_ + ": " + std::strerror(error_number);
    error_number_ = error_number;
}

// True means that stdio took the bytes, which may still sit in its buffer; a full disk may show
// only at flush() or finish().
bool output_stream::write(const void *data, size_t size) {
    if (failed() || finished_)
        return false;
    if (size == 0)
        return true;
    // Cleared so that a failure that sets no errno is reported as EIO and not with a stale reason.
    errno = 0;
    if (std::fwrite(data, 1, size, file_) != size) {
        fail("write to", errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool output_stream::print(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the second pass, which fills the buffer, needs its own
    // copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> text(static_cast<size_t>(length < 0 ? 0 : length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    // The last element is the terminating zero that vsnprintf needs; it is not part of the output.
    return write(text.data(), text.size() - 1);
}

bool output_stream::flush() {
    if (failed() || finished_)
        return false;
    errno = 0;
    if (std::fflush(file_) != 0) {
        fail("write to", errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool output_stream::finish() {
    if (finished_)
        return !failed();
    // Must come before finished_ is set, because flush() refuses to work on a finished stream.
    flush();
    finished_ = true;
    if (file_ != nullptr) {
        // Standard output is closed as well: a close can report what the flush did not (a
        // deferred write error on a network file system).
        errno = 0;
        if (std::fclose(file_) != 0)
            fail("close", errno != 0 ? errno : EIO);
        // The destructor and is_terminal() test this pointer, so neither touches the closed file.
        file_ = nullptr;
    }
    // Decided after the close, so that a failure reported only by fclose also removes the file.
    if (failed() && remove_on_failure_ && !path_.empty())
        std::remove(path_.c_str());
    return !failed();
}

bool output_stream::is_terminal() const {
    return file_ != nullptr && isatty(fileno(file_)) == 1;
}

} // namespace zqtools
