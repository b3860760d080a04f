// SPDX-License-Identifier: MIT
// zq312ctl's messages on standard error: "zq312ctl: what failed: why; what to do".
#pragma once

#include <cstdio>

namespace zqtools {

void complain(FILE *err, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace zqtools
