// SPDX-License-Identifier: MIT
#include "configurator/app/banner.h"

#include <ctime>

#include "configurator/app/logger.h"

namespace orvane {

// Writes raw entries, which carry no time stamp, so the start time is part of the text.
void WriteBanner(Logger &logger, const char *build_date, const char *build_time) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    static const char kRule[] = " ------------------------------------------------------------";
    logger.Log(true, true, "%s", kRule);
    logger.Log(true, true, "| %s", "Orvane");
    logger.Log(true, true, "| Built   %s %s", build_date, build_time);
    // std::tm counts months from 0 and years from 1900, so tm_mon 10 and tm_year 119 print as "11"
    // and "2019".
    logger.Log(true, true, "| Started %02d  %02d %04d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday,
               t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    // The extra "\n" leaves a blank line between the banner and the entries that follow.
    logger.Log(true, true, "%s\n", kRule);
}

} // namespace orvane
