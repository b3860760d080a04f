// SPDX-License-Identifier: MIT
#include "tools/exit_codes.h"

namespace zqtools {

// Turns the two codes whose meaning depends on delivered output into exit_output_failed, and holds
// the help text's table of codes. For example 0 and 5 become 6, while 1, 130 and 6 itself come
// back as they are.
int with_output_failure(int code) {
    return code == exit_ok || code == exit_mismatch ? exit_output_failed : code;
}

// One string literal with static storage, so callers never free it. Nothing ties it to the enum: a
// changed code must be edited here too.
const char *exit_code_table() {
    return "  0    success (diff: the records are equal)\n"
           "  1    a request to the chip failed, or the chip left the bus\n"
           "  2    wrong usage: unknown option, bad value, missing or extra argument\n"
           "  3    no chip matches the selection (none plugged in, or no permission)\n"
           "  4    an input file is not a configuration record, or cannot be read\n"
           "  5    a comparison found a difference (read-back, loopback data, CRC, diff)\n"
           "  6    the output could not be written (disk full, closed pipe); this wins over 0 and 5.\n"
           "       A pipe closed by its reader (zq312ctl list | head) ends the command quietly\n"
           "  130  interrupted by Ctrl-C before the operation was done\n";
}

} // namespace zqtools
