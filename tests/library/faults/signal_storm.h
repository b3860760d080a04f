// SPDX-License-Identifier: MIT
// Signals as an application sends them: handlers installed without SA_RESTART, so a blocking
// call in any thread a signal reaches returns early with EINTR, and a thread that sends
// SIGUSR1 and SIGALRM in turn to every other thread of the process.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zqtest {

inline std::atomic<int> signals_delivered{0};

inline void count_signal(int) {
    signals_delivered.fetch_add(1, std::memory_order_relaxed);
}

inline void install_without_restart(int signal_number) {
    struct sigaction action {};
    action.sa_handler = &count_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: interrupted calls fail with EINTR
    ASSERT_EQ(sigaction(signal_number, &action, nullptr), 0);
}

// The thread ids of the process.  Read through raw system calls: the storm opens and closes
// a descriptor many times a second while the rest of the process accepts and closes sockets,
// and the thread sanitizer would take the reuse of a descriptor number for a race.
inline std::vector<pid_t> threads_of_process() {
    std::vector<pid_t> tids;
    const long fd = syscall(SYS_openat, AT_FDCWD, "/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return tids;
    alignas(8) char buffer[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            struct entry {
                uint64_t inode;
                int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto *e = reinterpret_cast<const entry *>(buffer + at);
            if (e->name[0] != '.')
                tids.push_back(static_cast<pid_t>(std::atoi(e->name)));
            at += e->length;
        }
    }
    syscall(SYS_close, fd);
    return tids;
}

// Sends SIGUSR1 and SIGALRM in turn to every other thread of the process, every 2 ms, until
// stopped.
class signal_storm {
public:
    signal_storm()
        : thread_([this] {
              const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
              for (int i = 0; !stop_.load(); ++i) {
                  for (pid_t tid : threads_of_process())
                      if (tid != self)
                          syscall(SYS_tgkill, getpid(), tid, i % 2 == 0 ? SIGUSR1 : SIGALRM);
                  rounds_.fetch_add(1);
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~signal_storm() { stop(); }
    signal_storm(const signal_storm &) = delete;
    signal_storm &operator=(const signal_storm &) = delete;
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int rounds() const { return rounds_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> rounds_{0};
    std::thread thread_;
};

} // namespace zqtest
