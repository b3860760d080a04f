// SPDX-License-Identifier: MIT
// The lines the configurator writes at the top of its log on every start.
#pragma once

namespace orvane {

class Logger;

// build_date in the form "Nov 26 2019", build_time "16:39:27".
void WriteBanner(Logger &logger, const char *build_date, const char *build_time);

} // namespace orvane
