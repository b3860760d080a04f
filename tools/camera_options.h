// SPDX-License-Identifier: MIT
// The options of `zq312ctl camera` as the command line gives them, and their check.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "tools/camera_request.h"

namespace zqtools {

// What the parser fills.
struct camera_values {
    bool list = false;
    std::string snapshot, row, size, fps, frames;
};

void add_camera_options(CLI::App *command, camera_values *values);

// The checked request; the reason when the options do not go together.
std::optional<std::string> camera_request_from(const camera_values &values, camera_request *request);

} // namespace zqtools
