#include "configurator/app/command_line.h"

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help") {
      line.help = true;
      continue;
    }
    if (arg == "--version") {
      line.version = true;
      continue;
    }
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/')) continue;
    if (arg[1] != 'i' && arg[1] != 'o') continue;
    line.named = true;
    if (i + 1 >= args.size()) continue;
    (arg[1] == 'i' ? line.input : line.output) = args[i + 1];
    ++i;
  }
  return line;
}

std::string CommandLineHelp() {
  return "Usage: orvane [-i FILE] [-o FILE]\n"
         "Reads, edits and writes the configuration record of a ZQ312 bridge.\n"
         "\n"
         "  -i FILE     \"Read From File\" loads FILE without a file dialog\n"
         "  -o FILE     \"Save To File\" writes FILE without a file dialog\n"
         "  --help      show this text and exit\n"
         "  --version   show the version and exit\n";
}
