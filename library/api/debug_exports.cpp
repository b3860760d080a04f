// SPDX-License-Identifier: MIT
// Diagnostic output: where the library's messages go and up to which level.
#include "include/zq312.h"
#include "library/api/export_frame.h"
#include "library/base/log.h"

extern "C" ZQ_API FILE *ZQ_SetDebug(FILE *stream, uint32_t level) {
    return zq::framed<FILE *>(__func__, nullptr, [&] { return zq::set_log_output(stream, level); });
}
