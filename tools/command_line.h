// SPDX-License-Identifier: MIT
// zq312ctl's command line: subcommands, options and their help, parsed with CLI11.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/invocation.h"

namespace zqtools {

struct command_line_result {
    std::optional<invocation> run; // a command to carry out
    int exit_code = 0;             // otherwise: the exit code
    std::string out_text;          // help or version text, for standard output
    std::string err_text;          // a usage error, for standard error
};

// args[0] is the program's name.  Help (--help, help COMMAND) and --version give their text and
// exit code 0; every wrong option, value or argument gives a message naming it and exit code 2.
command_line_result parse_command_line(const std::vector<std::string> &args);

} // namespace zqtools
