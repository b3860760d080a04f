// SPDX-License-Identifier: MIT
// zq312ctl's exit codes.  They are part of the tool's interface: scripts test them, and the
// manual page lists them (from the --help text, which prints exit_code_table()).
#pragma once

namespace zqtools {

enum exit_code : int {
    exit_ok = 0,
    exit_device_error = 1,  // a request to the chip failed, or the chip left the bus
    exit_usage = 2,         // wrong options or arguments; the chip was not touched
    exit_no_device = 3,     // no chip matches the selection (none plugged in, or no access)
    exit_bad_input = 4,     // an input file is not a record (or not readable); the chip was not touched
    exit_mismatch = 5,      // a comparison found a difference: read-back, loopback data, CRC, diff
    exit_output_failed = 6, // the output could not be written, flushed or closed
    exit_interrupted = 130, // Ctrl-C (SIGINT) or SIGTERM stopped an operation before it was done
};

// The exit code of a command whose output failed: exit_output_failed, unless the command had
// failed before for another reason.  A result that the output carries (success, or a difference
// found by a comparison) is worth nothing when the output is lost, so the output failure wins.
int with_output_failure(int code);

// The table as the help text shows it, one code a line.
const char *exit_code_table();

} // namespace zqtools
