// SPDX-License-Identifier: MIT
// Ctrl-C (SIGINT) and SIGTERM as a request to stop: long-running commands poll interrupted(),
// finish cleanly and print what they did.  A second signal ends the process at once.
#pragma once

namespace zqtools {

void catch_interruptions();
bool interrupted();
// Asks the running command to stop, as a signal does.
void request_interruption();
void clear_interruption();

} // namespace zqtools
