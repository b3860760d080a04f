// SPDX-License-Identifier: MIT
// zq312ctl's help texts beyond CLI11's own: the closing part of 'zq312ctl --help' (chip
// selection, values, exit status) and the manual page's text, which 'zq312ctl --help-all'
// prints and help2man turns into zq312ctl(1).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace zqtools {

std::string footer_text();

// The tool's description and options, then every command (given by full name, "gpio set") with
// its usage, description and options, then chip selection and the exit status.  Lines "*Name*"
// start a section of the manual page; "command:" lines followed by indented text a subsection.
std::string manual_text(const CLI::App &app, const std::vector<std::pair<std::string, CLI::App *>> &commands);

} // namespace zqtools
