// SPDX-License-Identifier: MIT
// Every bench prints the machine's load before its figures: a ratio measured while other work
// ran on the same CPUs says little, and the reader should see that it did.
#pragma once

#include <cstdio>

inline void print_load(const char *bench) {
    double load[3] = {};
    if (std::FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = -1;
        std::fclose(f);
    }
    std::printf("%s: load average %.2f %.2f %.2f (1, 5, 15 min)\n", bench, load[0], load[1], load[2]);
    std::fflush(stdout);
}
