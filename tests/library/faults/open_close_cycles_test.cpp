// SPDX-License-Identifier: MIT
// A thousand opens and closes leave the process as they found it: the same threads, and a
// resident size that does not keep growing (the sanitizer runs add the leak check at exit).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

#include "tests/library/process_status.h"
#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

size_t thread_count() {
    size_t n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            n += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    return n;
}

long resident_kib() {
    return process_status_kib("VmRSS:");
}

struct cycle_mode {
    const char *name;
    bool fifo;
};

void PrintTo(const cycle_mode &m, std::ostream *out) {
    *out << m.name;
}

class OpenCloseCycles : public VirtualChipTest, public ::testing::WithParamInterface<cycle_mode> {
protected:
    // One open, one use of what it set up, one close.
    void cycle(uint32_t i) {
        if (GetParam().fifo) {
            const ZQ_TRANSFER_PARAMS params = fifo_params(4096, 8, 2);
            ASSERT_EQ(ZQ_SetTransferParams(&params, 0), ZQ_SUCCESS);
        }
        ZQ_HANDLE h = nullptr;
        ASSERT_EQ(ZQ_Create(nullptr, ZQ_MATCH_INDEX, &h), ZQ_SUCCESS) << "cycle " << i;
        if (GetParam().fifo) {
            const std::vector<uint8_t> bytes = pattern(100, i);
            uint32_t moved = 0;
            ASSERT_EQ(ZQ_WritePipeEx(h, fifo_channel, bytes.data(), 100, &moved, 5000), ZQ_SUCCESS);
            std::vector<uint8_t> back(100);
            ASSERT_EQ(ZQ_ReadPipeEx(h, fifo_channel, back.data(), 100, &moved, 5000), ZQ_SUCCESS);
            ASSERT_EQ(back, bytes) << "cycle " << i;
        } else {
            std::vector<uint8_t> record(ZQ_CONFIG_RECORD_SIZE);
            ASSERT_EQ(ZQ_GetChipConfiguration(h, record.data()), ZQ_SUCCESS) << "cycle " << i;
        }
        ASSERT_EQ(ZQ_Close(h), ZQ_SUCCESS);
    }
};

TEST_P(OpenCloseCycles, LeaveThreadsAndMemoryFlat) {
    plug_chip(1);
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle(i)); // warm up: the session, libusb and the allocator settle
    const size_t threads_before = thread_count();
    const long rss_before = resident_kib();
    ASSERT_GT(rss_before, 0);
    for (uint32_t i = 20; i < 1000; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle(i));
    EXPECT_TRUE(eventually([&] { return thread_count() == threads_before; }))
        << thread_count() << " threads, " << threads_before << " before";
    // Generous: a leak of one pipe's buffers a cycle would add far more than this.  Under the
    // sanitizers freed memory is held back on purpose (quarantine, shadow); there the leak
    // check at exit takes the place of this bound.
    if (!sanitized_build) {
        EXPECT_LT(resident_kib() - rss_before, 24 * 1024)
            << "resident size grew from " << rss_before << " KiB";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, OpenCloseCycles,
                         ::testing::Values(cycle_mode{"DefaultMode", false}, cycle_mode{"FifoMode", true}),
                         [](const auto &tested) { return std::string(tested.param.name); });

} // namespace
} // namespace zqtest
