// SPDX-License-Identifier: MIT
// Runs the program zq312-virtual serves as a child process: signals sent to the launcher are
// passed on to it, and its end is reported the way a shell reports it.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace vchip {

// Signals the launcher passes on to its child.
inline constexpr int forwarded_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGTERM};

// From now on the forwarded signals no longer end this process: they are kept until a child
// runs and then passed on to it.  Signals a terminal sends to its whole foreground group reach
// the child by themselves and are not sent twice.
void install_signal_forwarding();
// The signal that arrived while no child ran (0 for none).
int signal_before_child();

struct child_end {
    int exit_status = 0; // as a shell reports it: the code, or 128 + the signal
    int signal = 0;      // the signal that ended the child, 0 when it exited
};

// Starts `program` (looked up in PATH) with `environment` added, waits for it and reports how
// it ended; 126 or 127 (with a message on stderr) when it cannot be run.  The child gets
// SIGTERM should the launcher die first.
child_end run_child(const std::vector<std::string> &program,
                    const std::vector<std::pair<std::string, std::string>> &environment);

// Ends this process with the child's status, dying of the same signal where that is the
// shell's convention (so a parent sees "interrupted", not just 130).
[[noreturn]] void exit_like(const child_end &end);

} // namespace vchip
