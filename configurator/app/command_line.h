// SPDX-License-Identifier: MIT
// The configurator's command line: a configuration file to open at start-up, input and output
// file options, --help and --version.
//
// An argument whose first character is '-' or '/' and whose second is 'i' names the input file in
// the argument after it; 'o' likewise the output file. Only those two characters are looked at,
// so "/input" counts; an argument with a second '/' is an absolute file name, not an option. Either
// option sets `named`. One argument that is no option names the file to open at start-up. Anything else (an unknown option, a second file, an option without its
// file name) is an error: the program then prints why and the usage text and does not start.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct CommandLine {
    bool named = false; // an input or output option was given
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::optional<std::string> file;  // opened at start-up
    bool help = false;                // --help
    bool version = false;             // --version
    std::optional<std::string> error; // why the command line was refused
};

// args without the program name.
CommandLine ParseCommandLine(const std::vector<std::string> &args);

// The text --help prints (also shown after a refused command line), in the form help2man reads.
std::string CommandLineHelp();
// The first line --version prints: "orvane <version>".
std::string VersionText();

} // namespace orvane
