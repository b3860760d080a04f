// SPDX-License-Identifier: MIT
// Where a bench's two sides run.  The application side keeps to the first CPU the process may
// use, the other side (a stand-in device, a producer) to the last.  Left to itself the
// scheduler moves a woken thread onto the CPU of the thread that woke it, and the two then
// take turns on one CPU in some runs and not in others.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <thread>

namespace bench_pinning {

// The CPUs the process could use before anything was pinned.
inline cpu_set_t allowed_cpus() {
    static const cpu_set_t process = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            CPU_ZERO(&set);
        return set;
    }();
    return process;
}

inline int application_cpu() {
    const cpu_set_t set = allowed_cpus();
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return -1;
}

// -1 with a single CPU: nothing to choose.
inline int other_cpu() {
    const cpu_set_t set = allowed_cpus();
    if (CPU_COUNT(&set) < 2)
        return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return -1;
}

inline void pin_to_cpu(int cpu) {
    if (cpu < 0)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    (void)pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

inline void pin_application_thread() {
    pin_to_cpu(application_cpu());
}

// A thread on the other CPU.
template <class F>
std::thread beside_application(F f) {
    (void)allowed_cpus(); // taken before any thread is pinned
    return std::thread([f] {
        pin_to_cpu(other_cpu());
        f();
    });
}

} // namespace bench_pinning
