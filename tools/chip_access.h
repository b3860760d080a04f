// SPDX-License-Identifier: MIT
// Finding and opening the chip a command names, and reading its record, with the messages a
// user needs when that fails (the status, and what to do).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config_record/record.h"
#include "tools/invocation.h"
#include "zq312.h"

namespace zqtools {

struct listed_chip {
    uint32_t index = 0;
    uint32_t status_bits = 0;
    uint32_t vid_pid = 0;
    std::string serial;
    std::string product;
    std::optional<usb_path> path;
    ZQ_HANDLE open_handle = nullptr; // the handle of this process that has it open
};

// Refreshes the library's list.  False (message printed on err, unless null) when the library
// cannot list.
bool list_chips(std::vector<listed_chip> *chips, FILE *err);

// Whether the selection names this chip.
bool selection_matches(const chip_selection &selection, const listed_chip &chip);

// "chip 0 (serial ZQ0001 at 1-1)"
std::string describe_chip(const listed_chip &chip);
const char *speed_name(uint32_t status_bits); // "SuperSpeed", "high speed", "full speed"

// An open chip; closes itself.
class open_chip {
public:
    open_chip(ZQ_HANDLE handle, listed_chip chip) : handle_(handle), chip_(std::move(chip)) {}
    ~open_chip();
    open_chip(const open_chip &) = delete;
    open_chip &operator=(const open_chip &) = delete;
    ZQ_HANDLE handle() const { return handle_; }
    const listed_chip &chip() const { return chip_; }

private:
    ZQ_HANDLE handle_;
    listed_chip chip_;
};

// Opens the selected chip (in FIFO mode: with the FIFO channel's pipes set up).  On failure the
// message is printed and *exit_code set: exit_no_device when no chip matches, exit_usage when a
// serial number names several chips, exit_device_error when the chip cannot be opened.
std::unique_ptr<open_chip> open_selected_chip(const chip_selection &selection, bool fifo_mode, FILE *err,
                                              int *exit_code);

// Opens the chip at `path` (default mode), making sure it is that chip: the library opens by
// list position, and a chip that comes or goes meanwhile moves the others.  `chips` is the
// caller's listing (list_chips), shared by the opens of one decision: while the bus is as it
// shows, an open lists nothing more; otherwise the chips are listed afresh into *chips.  On
// failure, null with the library's status (ZQ_DEVICE_GONE when no chip is at the path any
// more) and what failed in *why (the status explains why); nothing is printed.
std::unique_ptr<open_chip> open_chip_at(const usb_path &path, std::vector<listed_chip> *chips,
                                        ZQ_STATUS *status, std::string *why);

// Reads the chip's record.  On failure the message is printed and *exit_code set.
std::optional<zq::record::ConfigRecord> read_chip_record(const open_chip &chip, FILE *err, int *exit_code);

// Tells which chips on the bus this user may not open, and how to get access.
void explain_access_problems(FILE *err);

} // namespace zqtools
