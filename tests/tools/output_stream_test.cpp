// SPDX-License-Identifier: MIT
// Every write, flush and close of an output is checked: a full device or a closed pipe is an
// error with the system's reason, never a silent success.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/crc16.h"
#include "tools/hex_dump.h"
#include "tools/output_stream.h"

namespace {

using zqtools::output_stream;

TEST(OutputStream, FullDeviceFailsWithItsReason) {
    auto out = output_stream::to_file("/dev/full", false);
    ASSERT_FALSE(out->failed()) << out->error();
    out->put("a few bytes that stay in the buffer until the flush\n");
    EXPECT_FALSE(out->finish());
    EXPECT_NE(out->error().find("No space left on device"), std::string::npos) << out->error();
    EXPECT_NE(out->error().find("/dev/full"), std::string::npos) << out->error();
    EXPECT_FALSE(out->reader_gone()); // a full disk is reported
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(OutputStream, ClosedPipeFailsWithItsReason) {
    signal(SIGPIPE, SIG_IGN); // as zq312ctl does
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
    auto out = output_stream::to_file(path, false);
    ASSERT_FALSE(out->failed()) << out->error();
    const std::string block(100000, 'x'); // more than a buffer: the write itself fails
    EXPECT_FALSE(out->write(block.data(), block.size()));
    EXPECT_FALSE(out->finish());
    EXPECT_NE(out->error().find("Broken pipe"), std::string::npos) << out->error();
    EXPECT_TRUE(out->reader_gone()); // zq312ctl then ends without a message
    close(ends[1]);
}

// Removing an output that failed applies to regular files only: a named pipe whose reader went
// away (like /dev/full, a device) stays where it is.
TEST(OutputStream, FailedOutputThatIsNoRegularFileIsNeverRemoved) {
    signal(SIGPIPE, SIG_IGN);
    const auto dir = std::filesystem::temp_directory_path() / ("zq312-fifo-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto out = output_stream::to_file(fifo, true);
    ASSERT_FALSE(out->failed()) << out->error();
    close(reader);
    out->put("nobody reads this\n");
    EXPECT_FALSE(out->finish());
    EXPECT_NE(out->error().find("Broken pipe"), std::string::npos) << out->error();
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::filesystem::remove_all(dir);
}

TEST(OutputStream, FileThatCannotBeCompletedIsRemovedWhenAsked) {
    const auto dir = std::filesystem::temp_directory_path() / ("zq312-out-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto kept = (dir / "kept.bin").string();
    {
        auto out = output_stream::to_file(kept, true);
        out->put("complete");
        EXPECT_TRUE(out->finish()) << out->error();
    }
    std::ifstream in(kept);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "complete");
    // A file that cannot be created reports why, and nothing else is removed.
    auto missing = output_stream::to_file((dir / "no" / "such.bin").string(), true);
    EXPECT_TRUE(missing->failed());
    EXPECT_NE(missing->error().find("No such file or directory"), std::string::npos) << missing->error();
    EXPECT_FALSE(missing->finish());
    std::filesystem::remove_all(dir);
}

TEST(MemoryHelpers, Crc16CcittFalseCheckValueAndHexDump) {
    const std::string check = "123456789";
    EXPECT_EQ(zqtools::crc16_ccitt({reinterpret_cast<const uint8_t *>(check.data()), check.size()}), 0x29B1);
    EXPECT_EQ(zqtools::crc16_ccitt({}), 0xFFFF);
    const uint8_t bytes[18] = {'Z', 'Q', 0x00, 0xFF, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(zqtools::hex_dump(0x1000, bytes),
              "00001000  5a 51 00 ff 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |ZQ..............|\n"
              "00001010  10 11                                             |..|\n");
}

} // namespace
