// SPDX-License-Identifier: MIT
// The ledger of 'zq312ctl provision --log FILE': one JSON line for each board done, shared by
// every run and every station that numbers boards of a line.  A run takes the file's lock
// (flock) around reading the ledger, deciding a board's number, writing the board and recording
// the result, so that processes sharing the ledger never give a number twice.  A number is
// recorded as reserved before the record goes out, so a run killed between the write and its
// result line never frees it.
//
// The ledger must be a regular file (created when missing): a FIFO or a device is refused
// before it is opened for reading or writing, and every line is read with a cap on its length.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zqtools {

// What the ledger last recorded for a serial number.
struct ledger_mark {
    std::string result; // "reserved", "programmed", "repaired", "skipped", "failed", ...
    std::string path;   // the board's USB path then
};

class provision_ledger {
public:
    // The longest line a ledger holds; a longer one means the file is no ledger.
    static constexpr size_t max_line = 64 * 1024;

    // Opens (for_writing: creating when missing) the ledger at `path`.  Null with the reason in
    // *error when the path is no regular file or cannot be opened.  A missing ledger opened
    // only for reading is an empty one.
    static std::unique_ptr<provision_ledger> open(const std::string &path, bool for_writing,
                                                  std::string *error);
    ~provision_ledger();
    provision_ledger(const provision_ledger &) = delete;
    provision_ledger &operator=(const provision_ledger &) = delete;

    // Waits for the lock of the file (another process holds it while it numbers a board).
    // `give_up` is asked between tries: when it says so (Ctrl-C), false and no lock.
    bool lock(bool (*give_up)(), std::string *error);
    void unlock();

    // Reads what other runs added since the last call.  False with the reason (naming the line)
    // when a line is no ledger line or longer than max_line.
    bool refresh(std::string *error);

    // Appends one line (a newline is added) and makes it durable before returning.  Call it
    // with the lock held, after refresh().
    bool append(const std::string &line, std::string *error);

    // The last mark of a serial number; none when the ledger never names it.
    std::optional<ledger_mark> mark_of(const std::string &serial) const;
    // Every serial number the ledger names as given (any result), with its last mark.
    const std::map<std::string, ledger_mark> &marks() const { return marks_; }
    const std::string &path() const { return path_; }

private:
    provision_ledger(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    bool take_line(const std::string &line, std::string *error);

    int fd_ = -1; // -1: a missing ledger opened for reading
    std::string path_;
    uint64_t read_to_ = 0; // the offset refresh() has read up to
    uint64_t line_number_ = 0;
    std::string partial_; // a line without its newline yet
    bool ends_in_newline_ = true;
    uint64_t torn_ = 0; // the bytes of a last line cut off in the middle, removed before an append
    std::map<std::string, ledger_mark> marks_;
};

} // namespace zqtools
