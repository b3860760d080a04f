// The library's diagnostic output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/library/virtual_chip_fixture.h"

namespace {

// Runs `body` with standard output redirected into a file and returns what it printed.
std::string stdout_of(const std::function<void()> &body) {
    std::fflush(stdout);
    char name[] = "/tmp/zq312-stdout-XXXXXX";
    const int fd = mkstemp(name);
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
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
        EXPECT_EQ(ZQ_SetDebug(nullptr, 3), stdout);
        uint32_t n = 0;
        ZQ_CreateDeviceInfoList(&n);
        ZQ_Close(nullptr);
    });
    EXPECT_NE(out.find("Start event thread\r\n"), std::string::npos);
    EXPECT_NE(out.find("[HPS]BUS:1 PORT:1 ADDRESS:2 ID:0x12093124 ZQ312 Bridge inserted.\r\n"), std::string::npos);
    EXPECT_NE(out.find("Cannot find handle (nil) in opened devices\r\n"), std::string::npos);
    EXPECT_NE(out.find("Failed to close due to invalid device handle\r\n"), std::string::npos);
    ZQ_SetDebug(nullptr, 0);
}

TEST_F(DebugOutput, FileStreamGetsOnlyItsLevelAndIsClosedWhenReplaced) {
    char name[] = "/tmp/zq312-debug-XXXXXX";
    const int fd = mkstemp(name);
    FILE *file = fdopen(fd, "w");
    ASSERT_EQ(ZQ_SetDebug(file, 0x101), file); // only the low byte counts: level 1
    uint32_t n = 0;
    ZQ_CreateDeviceInfoList(&n);     // level-3 traces: not printed
    ZQ_Close(nullptr);               // level-1 errors: printed
    EXPECT_EQ(ZQ_SetDebug(nullptr, 0), stdout); // closes `file`
    // The descriptor behind the closed stream is gone.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    std::string text;
    if (FILE *f = std::fopen(name, "r")) {
        char buf[1024];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, got);
        std::fclose(f);
    }
    std::remove(name);
    EXPECT_EQ(text, "Cannot find handle (nil) in opened devices\r\nFailed to close due to invalid device handle\r\n");
}

TEST(DebugLevel, HighBitsOfTheLevelAreIgnored) {
    zqtest::log_capture log(0x103);
    uint32_t n = 0;
    ZQ_CreateDeviceInfoList(&n);
    EXPECT_TRUE(log.contains("Start event thread\r\n")); // 0x103 acts as 3
}

} // namespace
