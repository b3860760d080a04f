// SPDX-License-Identifier: MIT
// What the process knows of itself: whether it runs under a sanitizer, and its memory figures
// from /proc/self/status.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zqtest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif

// A "Vm..." line of /proc/self/status in KiB (field such as "VmRSS:"), -1 when missing.
inline long process_status_kib(const char *field) {
    long kib = -1;
    const size_t n = std::strlen(field);
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0)
                kib = std::strtol(line + n, nullptr, 10);
        std::fclose(f);
    }
    return kib;
}

} // namespace zqtest
