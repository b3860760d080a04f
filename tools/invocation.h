// SPDX-License-Identifier: MIT
// What one run of zq312ctl is asked to do, as the command line gives it: every value checked
// and converted.  Built by parse_command_line (tools/command_line.h), carried out by
// run_invocation (tools/commands.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/camera_request.h"
#include "tools/record_format.h"
#include "device_access/usb_path.h"

namespace zqtools {

// A chip's place on the bus, as --path and 'zq312ctl list' write it.
using device_access::format_usb_path;
using device_access::parse_usb_path;
using device_access::usb_path;

struct chip_selection {
    enum class by { index, serial, path };
    by kind = by::index;
    uint32_t index = 0; // the default: the first chip of the list
    std::string serial;
    usb_path path;
    friend bool operator==(const chip_selection &, const chip_selection &) = default;
};

// A record to compare: a file ("-" for standard input) or a chip.
struct record_source {
    bool is_chip = false;
    std::string file;
    chip_selection chip;
};

enum class gpio_action { low, high, input };
struct gpio_setting {
    int pin;
    gpio_action action;
};
// Pull codes of the chip: 0 pull-down, 1 neither (Hi-Z), 2 pull-up.
struct gpio_pull {
    int pin;
    uint8_t code;
};

struct invocation {
    // "list", "info", "read", "write", "diff", "gpio get", "gpio set", "mem read", "mem write",
    // "mem crc", "loopback", "stream", "watch", "provision"
    std::string command;
    chip_selection chip;
    bool debug = false;
    bool json = false;
    bool records = false; // list --records

    std::string output;                  // read, mem read, stream: empty for standard output
    std::optional<record_format> format; // read --format
    std::string input;                   // write, mem write, provision: "-" for standard input
    bool dry_run = false;
    bool verify = true;

    record_source first, second; // diff

    std::vector<gpio_setting> gpio;
    std::vector<gpio_pull> pulls;

    uint32_t address = 0;
    uint32_t length = 0;
    std::optional<uint16_t> expect_crc;
    std::optional<std::vector<uint8_t>> hex_data; // mem write --hex

    uint64_t mebibytes = 64; // loopback
    uint64_t bytes = 0;      // stream: 0 reads until no data arrives within the time-out
    uint32_t timeout_ms = 5000;
    bool progress = false;

    bool notifications = true; // watch
    uint32_t duration_ms = 0;  // watch: 0 runs until Ctrl-C
    uint64_t count = 0;        // watch: 0 for no limit

    // provision
    std::string serial_start;          // the batch's first serial number, "SN0100"
    std::vector<chip_selection> chips; // the chips to program; empty: every chip
    std::string log;                   // the log to append to; empty: none
    bool wait = false;                 // program boards as they arrive
    uint64_t wait_count = 0;           // --wait N; 0 until Ctrl-C
    bool check_boards = false;         // --verify: compare the boards, write nothing
    bool renumber = false;             // give boards of another series a number of this batch
    std::string csv;                   // the CSV file for a label printer; empty: none
    std::string station;               // named in the ledger; empty: the host name

    camera_request camera; // camera
};

} // namespace zqtools
