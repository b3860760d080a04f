// SPDX-License-Identifier: MIT
// An opened chip that nobody uses costs next to no CPU: the library's event thread sleeps
// until the bus has something for it, in either mode.
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace {

using zqtest::fifo_params;
using zqtest::VirtualChipTest;

// CPU time (user and system) of the whole process so far, in seconds.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct idle_case {
    const char *name;
    bool fifo_mode; // FIFO mode keeps reads in flight that the idle chip never completes
};

void PrintTo(const idle_case &c, std::ostream *out) {
    *out << c.name;
}

class IdleOpen : public VirtualChipTest, public ::testing::WithParamInterface<idle_case> {};

TEST_P(IdleOpen, SleepsWhileNothingHappens) {
    auto chip = plug_chip(1);
    if (GetParam().fifo_mode) {
        const ZQ_TRANSFER_PARAMS params = fifo_params();
        ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
    }
    ZQ_HANDLE h = open_index(0);
    ASSERT_NE(h, nullptr);
    // A busy event thread spends a fifth of a core or more; a sleeping one a few milliseconds.
    const std::chrono::seconds window(1);
    const double before = process_cpu_seconds();
    std::this_thread::sleep_for(window);
    const double used = process_cpu_seconds() - before;
    EXPECT_LT(used, 0.05) << "CPU seconds spent in " << window.count() << " s of an idle open";
    EXPECT_EQ(ZQ_Close(h), ZQ_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Modes, IdleOpen,
                         ::testing::Values(idle_case{"normal", false}, idle_case{"fifo", true}),
                         [](const auto &tested) { return std::string(tested.param.name); });

} // namespace
