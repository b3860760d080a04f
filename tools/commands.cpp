// SPDX-License-Identifier: MIT
#include "tools/commands.h"

#include <string>
#include <utility>

#include "tools/exit_codes.h"
#include "tools/tool_messages.h"

namespace zqtools {

// Finds the command whose table name equals run.command and calls its function with the same three
// arguments, passing its exit code back unchanged.
int run_invocation(const invocation &run, output_stream &out, FILE *err) {
    using command = int (*)(const invocation &, output_stream &, FILE *);
    // A two-word command is one string with a single space, such as "gpio get", so run.command
    // must hold exactly that spelling.
    static const std::pair<const char *, command> table[] = {
        {"list", run_list},
        {"info", run_info},
        {"read", run_read},
        {"write", run_write},
        {"diff", run_diff},
        {"gpio get", run_gpio_get},
        {"gpio set", run_gpio_set},
        {"mem read", run_memory_read},
        {"mem write", run_memory_write},
        {"mem crc", run_memory_crc},
        {"loopback", run_loopback},
        {"stream", run_stream},
        {"watch", run_watch},
        {"provision", run_provision},
        {"camera", run_camera},
    };
    for (const auto &[name, function] : table)
        if (run.command == name)
            return function(run, out, err);
    // Reached only when no row matched, so no command has run.
    complain(err, "there is no command '%s'", run.command.c_str());
    return exit_usage;
}

} // namespace zqtools
