// SPDX-License-Identifier: MIT
#include "tools/exit_codes.h"

namespace zqtools {

const char *exit_code_table() {
    return "  0    success (diff: the records are equal)\n"
           "  1    a request to the chip failed, or the chip left the bus\n"
           "  2    wrong usage: unknown option, bad value, missing or extra argument\n"
           "  3    no chip matches the selection (none plugged in, or no permission)\n"
           "  4    an input file is not a configuration record, or cannot be read\n"
           "  5    a comparison found a difference (read-back, loopback data, CRC, diff)\n"
           "  6    the output could not be written (disk full, closed pipe)\n"
           "  130  interrupted by Ctrl-C before the operation was done\n";
}

} // namespace zqtools
