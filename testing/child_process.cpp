// SPDX-License-Identifier: MIT
#include "testing/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vchip {
namespace {

// Runs one program by fork and exec while a signal handler relays signals to it. The handler and
// run_child share two atomics: child_pid, positive only while a child runs, and early_signal,
// which holds a signal that came with no child to take it. install_signal_forwarding has to go
// first, so that such a signal is kept instead of ending the launcher; run_child then delivers it,
// and exit_like turns the resulting child_end into this process's own end.
std::atomic<pid_t> child_pid{0};
std::atomic<int> early_signal{0};
// A handler can interrupt a thread at any instruction, so these atomics must not hide a lock that
// the interrupted thread may be holding.
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void on_signal(int signal, siginfo_t *info, void *) {
    // A signal the kernel generated for a terminal's foreground group reached the child too.
    const bool from_terminal = info != nullptr && info->si_code == SI_KERNEL;
    const pid_t child = child_pid.load();
    if (child > 0) {
        if (!from_terminal)
            kill(child, signal);
    } else if (early_signal.load() == 0) {
        // Only the first early signal is kept; later ones are dropped until run_child takes it.
        early_signal.store(signal);
    }
}

sigset_t forwarded_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : forwarded_signals)
        sigaddset(&set, s);
    return set;
}

} // namespace

void install_signal_forwarding() {
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    // All signals are blocked while the handler runs, so one forwarded signal cannot interrupt the
    // handling of another.
    sigfillset(&action.sa_mask);
    for (int s : forwarded_signals)
        sigaction(s, &action, nullptr);
    signal(SIGPIPE, SIG_IGN); // the control socket's peer may go away
}

int signal_before_child() {
    return early_signal.load();
}

child_end run_child(const std::vector<std::string> &program,
                    const std::vector<std::pair<std::string, std::string>> &environment) {
    std::vector<char *> argv;
    for (const std::string &a : program)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    // No signal may slip between the fork and knowing the child's id.
    const sigset_t set = forwarded_set();
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    const pid_t launcher = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("zq312-virtual: fork");
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return child_end{1, 0};
    }
    if (pid == 0) {
        for (int s : forwarded_signals)
            signal(s, SIG_DFL);
        // An ignored signal stays ignored across exec, so without this the program would inherit
        // the launcher's setting.
        signal(SIGPIPE, SIG_DFL);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The prctl call covers only a launcher that dies after it; this check catches one that
        // died between the fork and the call.
        if (getppid() != launcher)
            _exit(1); // the launcher is already gone
        for (const auto &[name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        execvp(argv[0], argv.data());
        const int error = errno;
        std::fprintf(stderr, "zq312-virtual: cannot run %s: %s\n", argv[0], std::strerror(error));
        _exit(error == ENOENT ? 127 : 126);
    }
    child_pid.store(pid);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (const int early = early_signal.exchange(0))
        kill(pid, early);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    child_pid.store(-1);
    if (WIFEXITED(status))
        return child_end{WEXITSTATUS(status), 0};
    // SIGTERM, which is 15, gives exit status 143.
    if (WIFSIGNALED(status))
        return child_end{128 + WTERMSIG(status), WTERMSIG(status)};
    return child_end{1, 0};
}

void exit_like(const child_end &end) {
    std::fflush(nullptr);
    switch (end.signal) {
    case SIGHUP:
    case SIGINT:
    case SIGTERM:
    case SIGPIPE:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM: {
        signal(end.signal, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, end.signal);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(end.signal);
        break;
    }
    default:
        break; // signals that would dump a core of the launcher: the status is enough
    }
    std::exit(end.exit_status);
}

} // namespace vchip
