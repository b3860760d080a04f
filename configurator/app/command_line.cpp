// SPDX-License-Identifier: MIT
#include "configurator/app/command_line.h"

namespace orvane {

#ifndef ZQ_VERSION_TEXT
// Used when the build defines no version; --version then prints "orvane unknown".
#define ZQ_VERSION_TEXT "unknown"
#endif

// Walks the arguments once and stops at the first error, so `error` holds the earliest complaint.
// --help and --version do not stop the walk: a bad argument after them still sets `error`.
CommandLine ParseCommandLine(const std::vector<std::string> &args) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size() && !line.error; ++i) {
        const std::string &arg = args[i];
        if (arg == "--help") {
            line.help = true;
            continue;
        }
        if (arg == "--version") {
            line.version = true;
            continue;
        }
        // "/i" and "/input" are options; "/home/me/cfg.bin" is an absolute file name.
        const bool option =
            arg.size() > 1 && (arg[0] == '-' || (arg[0] == '/' && arg.find('/', 1) == std::string::npos));
        if (!option) {
            // A lone "-" or "/" is too short for the option test above, so it is refused here
            // instead of being taken as a file name.
            if (arg == "-" || arg == "/")
                line.error = "unknown option '" + arg + "'";
            else if (line.file)
                line.error = "unexpected argument '" + arg + "': only one file is opened at start-up";
            else
                line.file = arg;
            continue;
        }
        // The second character alone decides: "-i", "-input" and "/i" all name the input file,
        // while "--input" has '-' there and is refused.
        if (arg.size() < 2 || (arg[1] != 'i' && arg[1] != 'o')) {
            line.error = "unknown option '" + arg + "'";
            continue;
        }
        line.named = true;
        // For { "-i" } the index is 0 and the size 1, so no file name follows and args[i + 1] must
        // not be read.
        if (i + 1 >= args.size()) {
            line.error = "option '" + arg + "' needs a file name";
            continue;
        }
        (arg[1] == 'i' ? line.input : line.output) = args[i + 1];
        // Skips the file name just stored. It is taken as it stands, even with a leading '-': "-i
        // --help" names a file "--help". A repeated option replaces the earlier name.
        ++i;
    }
    return line;
}

// main() prints this to stdout for --help and to stderr below the error message, so it ends in a
// newline. Keep the options listed here in step with ParseCommandLine().
std::string CommandLineHelp() {
    return "Usage: orvane [OPTION]... [FILE]\n"
           "Read, edit and write the configuration record of a ZQ312 USB 3 bridge.\n"
           "\n"
           "orvane shows the chip's configuration record on property pages, checks what is\n"
           "edited, shows every change before it writes the record back to the chip it was read\n"
           "from, and saves it to or opens it from configuration files. With FILE, orvane opens\n"
           "that file at start-up. A file is a raw record (exactly as many bytes as its length\n"
           "word says) or the JSON form that 'zq312ctl read' prints; orvane tells them apart\n"
           "by their content, and saves JSON to names ending in .json, raw records to\n"
           "any other name.\n"
           "\n"
           "  -i FILE        \"Read From File\" loads FILE without a file dialog\n"
           "  -o FILE        \"Save To File\" writes FILE without a file dialog\n"
           "      --help     display this help and exit\n"
           "      --version  output version information and exit\n"
           "\n"
           "Files:\n"
           "  $XDG_STATE_HOME/orvane/orvane.log (~/.local/state/orvane/orvane.log when\n"
           "  XDG_STATE_HOME is not set) is the log; uvc_xu.txt next to it traces the\n"
           "  auxiliary interface switch. Only one copy runs per user; a second one brings\n"
           "  the first to the front. Help > Orvane Help (F1) shows the user guide.\n";
}

std::string VersionText() {
    return std::string("orvane ") + ZQ_VERSION_TEXT;
}

} // namespace orvane
