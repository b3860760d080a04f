// SPDX-License-Identifier: MIT
// zq312ctl's commands.  Each writes its results to `out` (standard output, or a file in tests)
// and its messages to `err`, and returns an exit code (tools/exit_codes.h).  A failure of `out`
// itself is left to the caller, which reports it when it finishes the stream.
#pragma once

#include <cstdio>

#include "tools/invocation.h"
#include "tools/output_stream.h"

namespace zqtools {

int run_invocation(const invocation &run, output_stream &out, FILE *err);

int run_list(const invocation &run, output_stream &out, FILE *err);
int run_info(const invocation &run, output_stream &out, FILE *err);
int run_read(const invocation &run, output_stream &out, FILE *err);
int run_write(const invocation &run, output_stream &out, FILE *err);
int run_diff(const invocation &run, output_stream &out, FILE *err);
int run_gpio_get(const invocation &run, output_stream &out, FILE *err);
int run_gpio_set(const invocation &run, output_stream &out, FILE *err);
int run_memory_read(const invocation &run, output_stream &out, FILE *err);
int run_memory_write(const invocation &run, output_stream &out, FILE *err);
int run_memory_crc(const invocation &run, output_stream &out, FILE *err);
int run_loopback(const invocation &run, output_stream &out, FILE *err);
int run_stream(const invocation &run, output_stream &out, FILE *err);
int run_watch(const invocation &run, output_stream &out, FILE *err);
int run_provision(const invocation &run, output_stream &out, FILE *err);
int run_camera(const invocation &run, output_stream &out, FILE *err);

} // namespace zqtools
