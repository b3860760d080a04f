// SPDX-License-Identifier: MIT
// Announcing runs each client call on a thread of its own.  When no thread can be started
// (address space or thread limit exhausted) the library must not throw through the C
// interface nor abort its worker; registering still works.
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/library/process_status.h"
#include "tests/library/virtual_chip_fixture.h"

namespace {

using zqtest::process_status_kib;
using zqtest::sanitized_build;

long virtual_size_kib() {
    return process_status_kib("VmSize:");
}

std::atomic<int> calls{0};
void count_calls(uint64_t, ZQ_DEVICE_INFO *, int32_t, void *) {
    ++calls;
}

class HotplugResources : public zqtest::VirtualChipTest {};

TEST_F(HotplugResources, RegisteringWhenNoThreadCanStartIsNoException) {
    if (sanitized_build)
        GTEST_SKIP() << "the sanitizers need their own address space";
    plug_chip(1);
    uint32_t n = 0;
    ASSERT_EQ(ZQ_CreateDeviceInfoList(&n), ZQ_SUCCESS);
    ASSERT_EQ(n, 1u);

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(virtual_size_kib() + 4096) * 1024; // no room for a stack
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    int32_t result = -1;
    bool threw = false;
    try {
        result = ZQ_SetHotplugCallback(&count_calls, nullptr, 0);
    } catch (...) {
        threw = true;
    }
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    EXPECT_FALSE(threw) << "an exception left ZQ_SetHotplugCallback";
    EXPECT_EQ(result, 1); // the client is registered; only the announcement could not run

    // With threads available again, announcements reach the client.
    plug_chip(2);
    EXPECT_TRUE(zqtest::eventually([] { return calls.load() >= 1; }));
    EXPECT_EQ(ZQ_SetHotplugCallback(&count_calls, nullptr, 1), 1);
}

} // namespace
