// SPDX-License-Identifier: MIT
#include "tools/provision_ledger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

namespace zqtools {
namespace {

// What a path that is no regular file is, for the message that refuses it.
const char *kind_of(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no regular file";
}

// Takes the mode a stat call filled in. A FIFO at /tmp/p gives "the ledger /tmp/p is a FIFO: --log
// needs a regular file ...".
std::string not_a_file(const std::string &path, mode_t mode) {
    return "the ledger " + path + " is " + kind_of(mode) +
           ": --log needs a regular file that every run appends to; give the name of a file";
}

// Reads errno, so call it straight after the failed call, before anything else can change it.
std::string system_error(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

// Reads no lines and takes no lock: marks_ stays empty until refresh(). `error` is written without
// a null check on each failure.
std::unique_ptr<provision_ledger> provision_ledger::open(const std::string &path, bool for_writing,
                                                         std::string *error) {
    // Looked at before it is opened: opening a FIFO or a device can block or have effects.
    struct stat seen {};
    if (::stat(path.c_str(), &seen) == 0) {
        if (!S_ISREG(seen.st_mode)) {
            *error = not_a_file(path, seen.st_mode);
            return nullptr;
        }
    } else if (errno != ENOENT) {
        *error = system_error("cannot open the ledger", path);
        return nullptr;
    } else if (!for_writing) {
        // With fd -1, lock() and refresh() succeed at once and append() refuses. Plain `new` is
        // used because std::make_unique cannot reach the private constructor.
        return std::unique_ptr<provision_ledger>(new provision_ledger(-1, path));
    }
    // O_APPEND sends each write to the current end of the file, whatever other runs added.
    // O_NONBLOCK keeps the open from hanging on a FIFO put there since the stat, and O_CLOEXEC
    // keeps the descriptor, and the lock tied to it, out of programs started by exec.
    const int flags =
        (for_writing ? O_RDWR | O_CREAT | O_APPEND : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        *error = system_error("cannot open the ledger", path);
        return nullptr;
    }
    // The path may have been replaced between the look and the open.
    if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) {
        *error = not_a_file(path, seen.st_mode);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<provision_ledger>(new provision_ledger(fd, path));
}

provision_ledger::~provision_ledger() {
    if (fd_ >= 0)
        ::close(fd_); // closing releases the lock too
}

// Polls instead of blocking in flock, so that give_up gets its turn between tries. With a null
// give_up it waits without limit.
bool provision_ledger::lock(bool (*give_up)(), std::string *error) {
    if (fd_ < 0)
        return true;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *error = system_error("cannot lock the ledger", path_);
            return false;
        }
        if (give_up != nullptr && give_up()) {
            *error = "stopped while waiting for the ledger " + path_ + ", which another run holds";
            return false;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

void provision_ledger::unlock() {
    if (fd_ >= 0)
        ::flock(fd_, LOCK_UN);
}

// Parses just the bytes after read_to_, so marks_ grows from call to call. Hold the lock when an
// append follows: a line another run is still writing would otherwise pass for a torn one.
bool provision_ledger::refresh(std::string *error) {
    if (fd_ < 0)
        return true;
    char chunk[16384];
    for (;;) {
        // A line may span chunks: one of 20000 bytes can arrive as 16384 and then 3616, joined in
        // partial_.
        const ssize_t got = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(read_to_));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = system_error("cannot read the ledger", path_);
            return false;
        }
        if (got == 0)
            break;
        read_to_ += static_cast<uint64_t>(got);
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] != '\n') {
                // Tested before the byte is added, so a line of exactly 65536 bytes passes and one
                // more byte fails. This also bounds the memory partial_ takes.
                if (partial_.size() == max_line) {
                    *error = path_ + ", line " + std::to_string(line_number_ + 1) + ", is longer than " +
                             std::to_string(max_line / 1024) +
                             " KiB: the file is no provision ledger; give " + "another file to --log";
                    return false;
                }
                partial_.push_back(chunk[i]);
                continue;
            }
            if (!take_line(partial_, error))
                return false;
            partial_.clear();
        }
    }
    // A last line without its newline is what a run cut off in the middle of a write left (it
    // died before its record went out): kept when it is whole, and the next line then starts
    // on a line of its own; cut off from the file before the next line otherwise.
    ends_in_newline_ = true;
    torn_ = 0;
    if (!partial_.empty()) {
        // The `false` makes parse return a discarded value instead of throwing. An object cut
        // short lacks its closing brace and cannot parse, so one that parses lost no more than its
        // newline.
        const auto entry = nlohmann::json::parse(partial_, nullptr, false);
        if (!entry.is_discarded() && entry.is_object()) {
            if (!take_line(partial_, error))
                return false;
            ends_in_newline_ = false;
        } else {
            torn_ = partial_.size();
        }
        partial_.clear();
    }
    return true;
}

bool provision_ledger::take_line(const std::string &line, std::string *error) {
    // Counted before the empty-line return, so blank lines count in the numbers that messages
    // give.
    ++line_number_;
    if (line.empty())
        return true;
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_discarded() || !entry.is_object()) {
        *error = path_ + ", line " + std::to_string(line_number_) +
                 ", is not a line of a provision ledger; give another file to --log";
        return false;
    }
    const auto serial = entry.find("new_serial");
    // An object without a string new_serial is accepted but leaves no mark.
    if (serial == entry.end() || !serial->is_string())
        return true;
    ledger_mark mark;
    if (const auto result = entry.find("result"); result != entry.end() && result->is_string())
        mark.result = result->get<std::string>();
    if (const auto path = entry.find("path"); path != entry.end() && path->is_string())
        mark.path = path->get<std::string>();
    // The later line wins: "reserved" followed by "programmed" for one serial leaves "programmed".
    marks_[serial->get<std::string>()] = std::move(mark);
    return true;
}

// Leaves marks_ alone: the new line lies past read_to_, and the next refresh() reads it back.
// `line` must hold no newline, which would split the record.
bool provision_ledger::append(const std::string &line, std::string *error) {
    if (fd_ < 0) {
        *error = "the ledger " + path_ + " is open only for reading";
        return false;
    }
    if (torn_ != 0) {
        // With read_to_ at 1000 and torn_ at 40, the file is cut to 960 bytes. Anything another
        // run added after refresh() would go too, hence the lock.
        if (::ftruncate(fd_, static_cast<off_t>(read_to_ - torn_)) != 0) {
            *error = system_error("cannot write to the ledger", path_);
            return false;
        }
        read_to_ -= torn_;
        torn_ = 0;
    }
    const std::string text = (ends_in_newline_ ? "" : "\n") + line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        // write may take just part of the text, so the loop goes on from `done`.
        const ssize_t put = ::write(fd_, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            *error = system_error("cannot write to the ledger", path_);
            return false;
        }
        done += static_cast<size_t>(put);
    }
    ends_in_newline_ = true;
    // On failure the line may already be in the file, although the caller gets false.
    if (::fdatasync(fd_) != 0) {
        *error = system_error("cannot write to the ledger", path_);
        return false;
    }
    return true;
}

// Answers from the lines read so far and returns a copy, which a later refresh() does not change.
std::optional<ledger_mark> provision_ledger::mark_of(const std::string &serial) const {
    const auto found = marks_.find(serial);
    if (found == marks_.end())
        return std::nullopt;
    return found->second;
}

} // namespace zqtools
