// SPDX-License-Identifier: MIT
#include "tools/tool_messages.h"

#include <cstdarg>

namespace zqtools {

// Writes one prefixed line to err and flushes it; the newline is added here, so formats carry
// none.
void complain(FILE *err, const char *format, ...) {
    std::fputs("zq312ctl: ", err);
    va_list args;
    va_start(args, format);
    std::vfprintf(err, format, args);
    va_end(args);
    std::fputc('\n', err);
    std::fflush(err);
}

} // namespace zqtools
