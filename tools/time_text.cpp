// SPDX-License-Identifier: MIT
#include "tools/time_text.h"

#include <cstdio>
#include <ctime>

namespace zqtools {

// Splits the time into whole seconds, which become the UTC date and clock text, and leftover
// milliseconds, which are appended with three digits.
std::string time_text(std::chrono::system_clock::time_point time) {
    const auto since_epoch = time.time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // 1714555812345 ms leaves 345; 7 would print as 007.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char full[48];
    std::snprintf(full, sizeof full, "%s.%03dZ", text, static_cast<int>(millis));
    return full;
}

} // namespace zqtools
