// SPDX-License-Identifier: MIT
// Levelled diagnostic printer of the library.  Levels: 1 errors, 2 warnings, 3 traces.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zq {

void log_message(uint8_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The threshold and stream in force (for tests and the setter).
uint8_t log_level();
FILE *log_stream();
FILE *set_log_output(FILE *stream, uint32_t level);

} // namespace zq
