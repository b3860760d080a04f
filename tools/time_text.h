// SPDX-License-Identifier: MIT
// Times as zq312ctl prints them in its JSON and logs: UTC, to the millisecond, ISO 8601
// ("2024-05-01T09:30:12.345Z").
#pragma once

#include <chrono>
#include <string>

namespace zqtools {

std::string time_text(std::chrono::system_clock::time_point time);

} // namespace zqtools
