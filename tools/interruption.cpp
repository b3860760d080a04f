// SPDX-License-Identifier: MIT
#include "tools/interruption.h"

#include <signal.h>

#include <atomic>

namespace zqtools {
namespace {

std::atomic<bool> stop_requested{false};

void on_signal(int signal_number) {
    if (stop_requested.exchange(true)) {
        // Asked twice: stop now, with the signal's own exit status.
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
    }
}

} // namespace

void catch_interruptions() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() {
    return stop_requested.load();
}
void request_interruption() {
    stop_requested.store(true);
}
void clear_interruption() {
    stop_requested.store(false);
}

} // namespace zqtools
