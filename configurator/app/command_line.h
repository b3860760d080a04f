// The configurator's command line: input and output file options.
//
// An argument whose first character is '-' or '/' and whose second is 'i' names the input file in
// the argument after it; 'o' likewise the output file. Only those two characters are looked at,
// so "/input" counts and "-I" does not. Either option sets `named`, even as the last argument,
// where it names no file.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
  bool named = false;                  // an input or output option was given
  std::optional<std::string> input;
  std::optional<std::string> output;
  bool help = false;                   // --help
  bool version = false;                // --version
};

// args without the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string CommandLineHelp();
