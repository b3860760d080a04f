// SPDX-License-Identifier: MIT
// A child made by fork() while the parent streams through a chip.  The child inherits the
// library's session and the descriptors of the parent's chips (shared with the parent), but
// none of its threads: it must never touch them.  Its exit leaves the parent's transfers alone
// and ends at once, and every library call in it answers ZQ_FORKED_CHILD.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "tests/library/pipes/fifo_channel_fixture.h"
#include "tests/library/process_status.h"

namespace zqtest {
namespace {

using namespace std::chrono_literals;

// Forks a child that runs `body` and ends with exit() (so the library's static destructors
// run in it) with the body's result as its status.  Under a sanitizer the child ends with
// _exit(): the sanitizer's own leak check at exit waits for an allocator lock that another of
// the parent's threads may have held at the fork, for good.
pid_t fork_child(const std::function<int()> &body) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int status = body();
        if (sanitized_build)
            _exit(status);
        std::exit(status);
    }
    return pid;
}

// The child's exit status, or -1 when it did not end within `limit` (it is killed then).
int wait_child(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

class ForkedChild : public FifoChannelTest {
protected:
    // A loopback of `bytes` through the parent's open chip, checked byte for byte.
    void loop_back(size_t bytes, uint32_t seed) {
        const std::vector<uint8_t> sent = pattern(bytes, 0, seed);
        uint32_t moved = 0;
        ASSERT_EQ(write(sent, 5000, &moved), ZQ_SUCCESS);
        std::vector<uint8_t> got;
        ASSERT_EQ(read(got, static_cast<uint32_t>(bytes), 5000, &moved), ZQ_SUCCESS);
        ASSERT_EQ(moved, bytes);
        EXPECT_TRUE(got == sent) << "the loopback after the fork came back changed";
    }
};

TEST_F(ForkedChild, ExitLeavesTheParentsChipAloneAndEndsAtOnce) {
    open_fifo(fifo_params(4096, 16, 4));
    loop_back(50000, 1);
    // The parent has IN transfers waiting at the chip and OUT data on its way while it forks.
    std::vector<uint8_t> before = pattern(30000, 0, 2);
    uint32_t moved = 0;
    ASSERT_EQ(write(before, 5000, &moved), ZQ_SUCCESS);

    const pid_t child = fork_child([] { return 0; });
    EXPECT_EQ(wait_child(child, 10s), 0) << "the child's exit hung or failed";

    std::vector<uint8_t> got;
    ASSERT_EQ(read(got, 30000, 5000, &moved), ZQ_SUCCESS);
    EXPECT_EQ(moved, 30000u);
    EXPECT_TRUE(got == before) << "data in flight across the fork came back changed";
    loop_back(200000, 3);
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
    handle = nullptr;
}

// Each call in the child answers ZQ_FORKED_CHILD without touching a device: the child's exit
// code is the number of the first call that did not (0: all did).
TEST_F(ForkedChild, LibraryCallsInTheChildAnswerForkedChild) {
    open_fifo(fifo_params(4096, 16, 4));
    const ZQ_HANDLE parent_handle = handle;
    const pid_t child = fork_child([parent_handle] {
        uint8_t bytes[64] = {};
        uint32_t n = 0;
        ZQ_DEVICE_INFO info[4] = {};
        ZQ_HANDLE opened = nullptr;
        const ZQ_TRANSFER_PARAMS params = fifo_params();
        const std::function<ZQ_STATUS()> calls[] = {
            [&] { return ZQ_CreateDeviceInfoList(&n); },
            [&] { return ZQ_GetDeviceInfoList(info, &n); },
            [&] {
                return ZQ_GetDeviceInfoDetail(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr);
            },
            [&] { return ZQ_ListDevices(&n, nullptr, ZQ_LIST_COUNT); },
            [&] { return ZQ_Create(nullptr, ZQ_MATCH_INDEX, &opened); },
            [&] { return ZQ_ReadPipeEx(parent_handle, fifo_channel, bytes, sizeof bytes, &n, 0); },
            [&] { return ZQ_WritePipeEx(parent_handle, fifo_channel, bytes, sizeof bytes, &n, 0); },
            [&] { return ZQ_FlushPipe(parent_handle, fifo_in); },
            [&] { return ZQ_GetChipConfiguration(parent_handle, bytes); },
            [&] { return ZQ_AccessMemory(parent_handle, 0, 0, bytes, 4); },
            [&] { return ZQ_ResetDevicePort(parent_handle); },
            [&] { return ZQ_SetTransferParams(&params, 0); },
            [&] { return ZQ_Close(parent_handle); },
        };
        int number = 1;
        for (const auto &call : calls) {
            if (call() != ZQ_FORKED_CHILD)
                return number;
            ++number;
        }
        if (ZQ_SetHotplugCallback([](uint64_t, ZQ_DEVICE_INFO *, int32_t, void *) {}, nullptr, 0) != 0)
            return number;
        uint32_t version = 0;
        if (ZQ_GetLibraryVersion(&version) != ZQ_SUCCESS) // needs no session
            return number + 1;
        return 0;
    });
    EXPECT_EQ(wait_child(child, 10s), 0) << "0: every call answered ZQ_FORKED_CHILD; else the failing call";
    loop_back(100000, 4);
}

} // namespace
} // namespace zqtest
