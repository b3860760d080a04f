// SPDX-License-Identifier: MIT
#include <ostream>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "configurator/app/banner.h"
#include "configurator/app/logger.h"

using namespace orvane;

namespace fs = std::filesystem;

namespace {

// Checks where the log file is put, when it is rotated, what its entries look like and when it is
// refused. Each test works in a scratch directory, given to the Logger directly or through
// XDG_STATE_HOME or HOME, writes a few entries, and reads the file back byte for byte. Most
// loggers sit in an inner block so that they are closed before the file is read.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvane-logger-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Read(const fs::path &path) const {
        std::ifstream file(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so a missing log shows up as a
        // failed comparison.
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    int RotatedFiles() const {
        int n = 0;
        for (const auto &e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            // rfind from position 0 can match only at the start, so this is a prefix test. The
            // live "orvane.log" has no hyphen after it and is not counted.
            if (name.rfind("orvane.log-", 0) == 0 && name.size() > 4 &&
                name.substr(name.size() - 4) == ".txt")
                ++n;
        }
        return n;
    }
    fs::path dir;
};

struct RotationCase {
    std::uintmax_t size;
    bool rotated;
};

void PrintTo(const RotationCase &c, std::ostream *out) {
    *out << c.size;
}

class LoggerRotationTest : public LoggerTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(LoggerRotationTest, RotatesFromTenMebibytesAtStartUp) {
    const fs::path log = dir / "orvane.log";
    { std::ofstream(log, std::ios::binary).put('x'); }
    // Growing the file this way fills it with zeros without writing ten mebibytes; it must already
    // exist, hence the one byte put before.
    fs::resize_file(log, GetParam().size);
    {
        Logger logger(dir, fs::path());
        ASSERT_TRUE(logger.is_open());
        logger.Log(true, false, "after start");
    }
    EXPECT_EQ(RotatedFiles(), GetParam().rotated ? 1 : 0);
    const std::uintmax_t expected = GetParam().rotated ? 0 : GetParam().size;
    // The entry adds 11 + 2 = 13 bytes. From 10485759 the log grows to 10485772, past the limit,
    // and still is not rotated, because the size counts only at start-up; a rotated log holds just
    // the 13.
    EXPECT_EQ(fs::file_size(log), expected + std::string("after start\r\n").size());
}

// 10 x 1024 x 1024 = 10485760 is the first size that rotates; the neighbours on both sides pin the
// limit to the byte.
INSTANTIATE_TEST_SUITE_P(Sizes, LoggerRotationTest,
                         ::testing::Values(RotationCase{10485759, false}, RotationCase{10485760, true},
                                           RotationCase{10485761, true}, RotationCase{0, false}));

TEST_F(LoggerTest, RawEntriesAreVerbatimAndTimeStampedEntriesCarryTimeAndThread) {
    {
        Logger logger(dir, fs::path());
        // The argument itself contains %d, which must come out as typed: only the format string is
        // expanded, and only once.
        logger.Log(true, false, "%s", "100% raw %d");
        logger.Log(false, false, "value %d", 42);
    }
    const std::string text = Read(dir / "orvane.log");
    const auto first_end = text.find("\r\n");
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_EQ(text.substr(0, first_end), "100% raw %d");
    const std::string second = text.substr(first_end + 2);
    // "[2026-12-15 11:53:44:123][001234] value 42\r\n"
    ASSERT_GE(second.size(), 36u);
    // Time and thread vary, so only the fixed marks are checked: the bracket at 0, the year's
    // hyphen at 5, the end of the milliseconds at 24 and the start of the thread field at 25.
    EXPECT_EQ(second[0], '[');
    EXPECT_EQ(second[5], '-');
    EXPECT_EQ(second[24], ']');
    EXPECT_EQ(second[25], '[');
    EXPECT_EQ(second.substr(second.size() - 12), "] value 42\r\n");
}

TEST_F(LoggerTest, UnwritableDirectoryFallsBackToStateDirectory) {
    // A missing directory fails for root as well, whereas root could write into one whose mode
    // forbids it.
    const fs::path missing = dir / "no" / "such" / "dir";
    // This does not exist yet either, so the Logger has to create the fallback directory with its
    // parents.
    const fs::path state = dir / "state" / "orvane";
    {
        Logger logger(missing, state);
        ASSERT_TRUE(logger.is_open());
        EXPECT_EQ(logger.path(), state / "orvane.log");
        logger.Log(true, false, "kept");
    }
    EXPECT_EQ(Read(state / "orvane.log"), "kept\r\n");
}

// The log lives in the user's state directory, private to the user.
TEST_F(LoggerTest, DefaultLogIsPrivateInTheStateDirectory) {
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    {
        Logger logger;
        ASSERT_TRUE(logger.is_open()) << logger.problem();
        EXPECT_EQ(logger.path(), dir / "state" / "orvane" / "orvane.log");
        logger.Log(true, false, "here");
    }
    EXPECT_EQ(Read(dir / "state" / "orvane" / "orvane.log"), "here\r\n");
    EXPECT_EQ(fs::status(dir / "state" / "orvane").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir / "state" / "orvane" / "orvane.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LoggerTest, WithoutXdgStateHomeTheLogIsBelowHome) {
    // An earlier test in the same process may have left the variable set, and it would take
    // precedence over HOME.
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", dir.c_str(), 1);
    Logger logger;
    ASSERT_TRUE(logger.is_open()) << logger.problem();
    EXPECT_EQ(logger.path(), dir / ".local" / "state" / "orvane" / "orvane.log");
}

// A log that is a planted symbolic link, or a file of another user, is never appended to: the
// entries go to standard output only, and the reason is kept for the user.
TEST_F(LoggerTest, PlantedLinkIsNotFollowed) {
    fs::create_directories(dir / "state" / "orvane");
    // The directory itself is made private, leaving the link as the only reason for refusal.
    fs::permissions(dir / "state" / "orvane", fs::perms::owner_all);
    std::ofstream(dir / "victim") << "untouched";
    fs::create_symlink(dir / "victim", dir / "state" / "orvane" / "orvane.log");
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    {
        Logger logger;
        EXPECT_FALSE(logger.is_open());
        EXPECT_NE(logger.problem().find("is a symbolic link"), std::string::npos) << logger.problem();
        // Logging to a refused log must be harmless, and the check below shows that nothing went
        // through the link.
        logger.Log(false, false, "lost");
    }
    EXPECT_EQ(Read(dir / "victim"), "untouched");
}

TEST_F(LoggerTest, LogOfAnotherUserIsNotAppendedTo) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to create a file of another user";
    std::ofstream(dir / "orvane.log") << "theirs";
    // Root may open this file anyway, so the refusal has to come from a check of the owner and not
    // from a failed open.
    ASSERT_EQ(chown((dir / "orvane.log").c_str(), 65534, 65534), 0);
    {
        Logger logger(dir, fs::path());
        EXPECT_FALSE(logger.is_open());
        EXPECT_NE(logger.problem().find("belongs to user"), std::string::npos) << logger.problem();
        logger.Log(true, false, "lost");
    }
    EXPECT_EQ(Read(dir / "orvane.log"), "theirs");
}

TEST_F(LoggerTest, SecondWriterOfTheSameLogIsRefused) {
    Logger first(dir, fs::path());
    // The first logger stays alive to the end of the test, so the second meets a log in use.
    Logger second(dir, fs::path());
    EXPECT_TRUE(first.is_open());
    EXPECT_FALSE(second.is_open());
    second.Log(false, false, "lost"); // goes nowhere, and must not crash
}

TEST_F(LoggerTest, BannerLines) {
    {
        Logger logger(dir, fs::path());
        WriteBanner(logger, "Nov 26 2019", "16:39:27");
    }
    const std::string text = Read(dir / "orvane.log");
    const std::string rule = " " + std::string(60, '-');
    // The comparison stops after "| Started " because the time that follows changes with every
    // run.
    EXPECT_EQ(text.rfind(rule + "\r\n| Orvane\r\n| Built   Nov 26 2019 16:39:27\r\n| Started ", 0), 0u)
        << text;
    // The closing rule is 61 characters long and carries a line feed of its own before the entry's
    // "\r\n", so the last 64 characters are compared.
    EXPECT_EQ(text.substr(text.size() - (rule.size() + 3)), rule + "\n\r\n");
    // "| Started MM  DD YYYY hh:mm:ss"
    const auto started = text.find("| Started ");
    // "| Started " is 10 characters long; the stamp runs from there to the line end and has 2 + 2
    // + 2 + 1 + 4 + 1 + 8 = 20.
    const std::string stamp = text.substr(started + 10, text.find("\r\n", started) - started - 10);
    ASSERT_EQ(stamp.size(), 20u) << stamp;
    EXPECT_EQ(stamp.substr(2, 2), "  ");
}

} // namespace
