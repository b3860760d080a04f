// SPDX-License-Identifier: MIT
// zq312ctl: command-line access to ZQ312 chips.  'zq312ctl --help' lists the commands.
#include <signal.h>

#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/interruption.h"
#include "tools/output_stream.h"
#include "tools/tool_messages.h"
#include "zq312.h"

int main(int argc, char **argv) {
    // A reader that goes away makes writes fail with EPIPE instead of killing the process, so
    // the command stops at once and the exit status says that the output was cut short.
    signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv, argv + argc);
    zqtools::output_stream out;
    const auto parsed = zqtools::parse_command_line(args);
    int code = parsed.exit_code;
    if (!parsed.err_text.empty())
        std::fputs(parsed.err_text.c_str(), stderr);
    if (parsed.run) {
        zqtools::catch_interruptions();
        if (parsed.run->debug)
            ZQ_SetDebug(stderr, 3);
        code = zqtools::run_invocation(*parsed.run, out, stderr);
    } else {
        out.put(parsed.out_text);
    }
    if (!out.finish()) {
        // A closed pipe (zq312ctl ... | head) is the reader's choice, not a fault: no message.
        if (!out.reader_gone())
            zqtools::complain(stderr, "%s", out.error().c_str());
        code = zqtools::with_output_failure(code);
    }
    return code;
}
