// SPDX-License-Identifier: MIT
// The library's diagnostic output.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/library/virtual_chip_fixture.h"

namespace {

// Runs `body` with standard output redirected into a file and returns what it printed.
std::string stdout_of(const std::function<void()> &body) {
    // Empties the stdio buffer first, so text printed before the call goes to the real output and
    // not into the file.
    std::fflush(stdout);
    char name[] = "/tmp/zq312-stdout-XXXXXX";
    // mkstemp writes the unique name over the X's, which is why the name is a writable array.
    const int fd = mkstemp(name);
    // Keeps the original output reachable, since dup2 closes the descriptor it replaces. The swap
    // happens below stdio, so whatever is written through stdout is caught.
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    body();
    // Needed before the descriptor is put back: text still buffered would otherwise go to the real
    // output and be absent from the result.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    // Opened afresh by name, because the offset of fd, shared with the redirected output, stands
    // at the end of the text.
    if (FILE *f = std::fopen(name, "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    close(fd);
    std::remove(name);
    return text;
}

class DebugOutput : public zqtest::VirtualChipTest {};

// Both calls fail, one for an index on an empty bus and one for a handle that was never given out.
// The failures are reported by status alone.
TEST_F(DebugOutput, SilentByDefault) {
    const std::string out = stdout_of([] {
        ZQ_HANDLE h = nullptr;
        EXPECT_EQ(ZQ_Create(reinterpret_cast<void *>(5), ZQ_MATCH_INDEX, &h), ZQ_NO_SUCH_DEVICE);
        EXPECT_EQ(ZQ_Close(reinterpret_cast<ZQ_HANDLE>(0x10)), ZQ_NO_SUCH_DEVICE);
    });
    EXPECT_EQ(out, "");
}

TEST_F(DebugOutput, LevelThreePrintsTracesToStandardOutput) {
    plug_chip(1);
    const std::string out = stdout_of([] {
        // A null stream selects standard output, and the call returns the stream now in use.
        EXPECT_EQ(ZQ_SetDebug(nullptr, 3), stdout);
        uint32_t n = 0;
        ZQ_CreateDeviceInfoList(&n);
        ZQ_Close(nullptr);
    });
    EXPECT_NE(out.find("Start event thread\r\n"), std::string::npos);
    EXPECT_NE(out.find("[HPS]BUS:1 PORT:1 ADDRESS:2 ID:0x12093124 ZQ312 Bridge inserted.\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("Cannot find handle (nil) in opened devices\r\n"), std::string::npos);
    EXPECT_NE(out.find("Failed to close due to invalid device handle\r\n"), std::string::npos);
    // Turns the traces off again, so they do not spill into the output of later cases.
    ZQ_SetDebug(nullptr, 0);
}

// Returns the whole file as text; a file that cannot be opened gives an empty string, the same as
// an empty file.
std::string contents_of(const char *path) {
    std::string text;
    if (FILE *f = std::fopen(path, "r")) {
        char buf[1024];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, got);
        std::fclose(f);
    }
    return text;
}

// The stream stays the caller's: replacing it leaves it open, and the caller closes it.
TEST_F(DebugOutput, FileStreamGetsOnlyItsLevelAndStaysOpenWhenReplaced) {
    char name[] = "/tmp/zq312-debug-XXXXXX";
    const int fd = mkstemp(name);
    FILE *file = fdopen(fd, "w");
    ASSERT_EQ(ZQ_SetDebug(file, 0x101), file); // only the low byte counts: level 1
    uint32_t n = 0;
    ZQ_CreateDeviceInfoList(&n); // level-3 traces: not printed
    ZQ_Close(nullptr);           // level-1 errors: printed
    // From here on the library prints elsewhere, and the file is the test's to write to and close.
    EXPECT_EQ(ZQ_SetDebug(nullptr, 0), stdout);
    // F_GETFD fails with -1 on a closed descriptor, so this shows that replacing the stream did
    // not close it.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    EXPECT_GE(std::fputs("caller's line\n", file), 0);
    // Flushes the buffered text and closes fd as well, so the file can be read back by name.
    EXPECT_EQ(std::fclose(file), 0);
    // An exact comparison: a level-3 trace that slipped through would fail it, and the caller's
    // line must follow the library's.
    EXPECT_EQ(contents_of(name),
              "Cannot find handle (nil) in opened devices\r\nFailed to close due to invalid device handle\r\n"
              "caller's line\n");
    std::remove(name);
}

TEST_F(DebugOutput, StandardErrorHandedOverIsNeverClosed) {
    ASSERT_EQ(ZQ_SetDebug(stderr, 1), stderr);
    ZQ_Close(nullptr);
    EXPECT_EQ(ZQ_SetDebug(nullptr, 0), stdout);
    EXPECT_NE(fcntl(STDERR_FILENO, F_GETFD), -1);
    // Writing an empty string exercises the stream without adding anything to the test's output.
    EXPECT_GE(std::fputs("", stderr), 0);
    EXPECT_EQ(std::fflush(stderr), 0);
}

// The application swaps streams while the library's threads print (the hotplug worker
// announcing a chip that comes and goes, a caller thread failing to close): once
// ZQ_SetDebug has returned, the old stream is the application's again, to write to or close.
TEST_F(DebugOutput, SwappingStreamsWhileThreadsPrintLeavesTheOldOneToTheCaller) {
    char name_a[] = "/tmp/zq312-debug-a-XXXXXX", name_b[] = "/tmp/zq312-debug-b-XXXXXX";
    FILE *a = fdopen(mkstemp(name_a), "w");
    FILE *b = fdopen(mkstemp(name_b), "w");
    // fdopen returns null for a bad descriptor, so these two checks cover a failed mkstemp as
    // well.
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(ZQ_SetDebug(a, 3), a);
    struct ignore {
        // Does nothing with the events; it is registered so that the hotplug worker has a client
        // while chips come and go.
        static void call(uint64_t, ZQ_DEVICE_INFO *, int32_t, void *) {}
    };
    ASSERT_EQ(ZQ_SetHotplugCallback(&ignore::call, nullptr, 0), 1);

    // Both end and are joined on every way out.
    std::jthread failing_closer([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            ZQ_Close(reinterpret_cast<ZQ_HANDLE>(0x10));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::jthread replugger([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            auto chip = bus->plug(zqtest::chip_at_port(1));
            // The 200 swaps below take at least 200 * 10 ms = 2 s, so the chip is plugged in and
            // pulled out more than once meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            bus->unplug(chip);
        }
    });
    // Stream a is in use at the start, so even rounds switch to b and write to a, and odd rounds
    // do the reverse. The last round, 199, writes its line to b.
    for (int i = 0; i < 200; ++i) {
        FILE *next = i % 2 == 0 ? b : a;
        FILE *previous = i % 2 == 0 ? a : b;
        ASSERT_EQ(ZQ_SetDebug(next, 3), next);
        EXPECT_GE(std::fprintf(previous, "swap %d\n", i), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Both are told to stop before either is joined, so the waits overlap; the replugger may first
    // have to finish its 900 ms sleep.
    failing_closer.request_stop();
    replugger.request_stop();
    failing_closer.join();
    replugger.join();
    // Has to come before the fclose calls, as one of the two files is still the library's stream
    // until then.
    EXPECT_EQ(ZQ_SetDebug(nullptr, 0), stdout);
    EXPECT_EQ(ZQ_SetHotplugCallback(&ignore::call, nullptr, 1), 1);
    EXPECT_EQ(std::fclose(a), 0);
    EXPECT_EQ(std::fclose(b), 0);
    // Which file a library line lands in depends on timing, so the two are searched as one text.
    const std::string text = contents_of(name_a) + contents_of(name_b);
    EXPECT_NE(text.find("Cannot find handle"), std::string::npos);
    EXPECT_NE(text.find("[HPS]"), std::string::npos);
    EXPECT_NE(text.find("swap 199\n"), std::string::npos);
    std::remove(name_a);
    std::remove(name_b);
}

TEST(DebugLevel, HighBitsOfTheLevelAreIgnored) {
    zqtest::log_capture log(0x103);
    uint32_t n = 0;
    ZQ_CreateDeviceInfoList(&n);
    EXPECT_TRUE(log.contains("Start event thread\r\n")); // 0x103 acts as 3
}

} // namespace
