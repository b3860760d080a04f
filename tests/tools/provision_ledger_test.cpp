// SPDX-License-Identifier: MIT
// The provision ledger as a file: what it refuses to open, how its lines are read (a cap on
// their length, a last line cut off by a killed run), what each serial number's last mark is,
// and a lock that a second opener waits for and can give up on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/provision_ledger.h"

namespace {

using zqtools::provision_ledger;

// Checks a provision ledger through real files in a temporary directory that is made and removed
// for each test. Tests put raw lines into the file with write(), open the ledger, call refresh()
// to read the lines, and then ask marks() or mark_of() for the result. A failed open gives a null
// pointer, while refresh(), append() and lock() give false; all of them explain themselves in the
// error string. The path starts out without a file behind it, so a test decides whether write() or
// an open for writing creates it.
class LedgerFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/ledger_test.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        path_ = (dir_ / "ledger.jsonl").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Appends instead of replacing, so a second call stands for another process adding lines to a
    // ledger that is already open. The stream closes on return, which puts the text in the file
    // before the ledger looks at it.
    void write(const std::string &text) {
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        out << text;
    }
    // Gives the exact bytes, newlines included; a missing file reads as an empty string.
    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(LedgerFile, WhatIsNoRegularFileIsRefusedBeforeItIsOpened) {
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    // Each path exists, so a refusal comes from the kind of file and not from its absence. A
    // blocking open of a FIFO with no peer would hang the test.
    const struct {
        std::string path;
        const char *kind;
    } cases[] = {
        {"/dev/zero", "a device"},
        {"/dev/full", "a device"},
        {(dir_ / "fifo").string(), "a FIFO"},
        {dir_.string(), "a directory"},
    };
    for (const auto &c : cases)
        for (bool writing : {true, false}) {
            std::string error;
            EXPECT_EQ(provision_ledger::open(c.path, writing, &error), nullptr) << c.path;
            EXPECT_NE(error.find(c.kind), std::string::npos) << c.path << ": " << error;
        }
}

TEST_F(LedgerFile, AMissingLedgerIsCreatedForWritingAndEmptyForReading) {
    std::string error;
    // The reader comes first because the open for writing further down creates the file. Reading a
    // missing ledger succeeds with no marks and must leave the directory as it was.
    auto reading = provision_ledger::open(path_, false, &error);
    ASSERT_NE(reading, nullptr) << error;
    EXPECT_TRUE(reading->refresh(&error)) << error;
    EXPECT_TRUE(reading->marks().empty());
    EXPECT_FALSE(std::filesystem::exists(path_));
    auto writing = provision_ledger::open(path_, true, &error);
    ASSERT_NE(writing, nullptr) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(path_));
}

TEST_F(LedgerFile, EachSerialKeepsItsLastMarkAndLinesOthersAddAreRead) {
    // Three lines give one mark: the blank line is skipped, and a null new_serial names no serial
    // number to keep a mark for.
    write("{\"path\":\"1-1\",\"new_serial\":\"SN0100\",\"result\":\"reserved\"}\n"
          "\n"
          "{\"path\":\"1-2\",\"new_serial\":null,\"result\":\"failed\"}\n");
    std::string error;
    auto ledger = provision_ledger::open(path_, true, &error);
    ASSERT_NE(ledger, nullptr) << error;
    ASSERT_TRUE(ledger->refresh(&error)) << error;
    ASSERT_EQ(ledger->marks().size(), 1u);
    EXPECT_EQ(ledger->mark_of("SN0100")->result, "reserved");
    EXPECT_FALSE(ledger->mark_of("SN0101").has_value());

    // This line bypasses the open ledger, which has already read the file once. The next refresh
    // has to pick up both this line and the ledger's own append, and SN0100 moves from reserved to
    // programmed because the later line wins.
    write("{\"path\":\"1-1\",\"new_serial\":\"SN0100\",\"result\":\"programmed\"}\n"); // another run
    ASSERT_TRUE(ledger->append("{\"path\":\"1-2\",\"new_serial\":\"SN0101\",\"result\":\"failed\"}", &error))
        << error;
    ASSERT_TRUE(ledger->refresh(&error)) << error;
    EXPECT_EQ(ledger->mark_of("SN0100")->result, "programmed");
    EXPECT_EQ(ledger->mark_of("SN0101")->result, "failed");
    EXPECT_EQ(ledger->mark_of("SN0101")->path, "1-2");
}

TEST_F(LedgerFile, ALastLineCutOffIsRemovedAndAWholeOneGetsItsNewline) {
    // Both tails lack their newline. The first is no complete JSON, so it counts for nothing and
    // is dropped; the second is a whole object, so it counts as a mark and gets the missing
    // newline.
    const struct {
        std::string tail;  // after a whole first line
        size_t marks;      // serial numbers read
        std::string after; // the tail once another line is appended
    } cases[] = {
        {"{\"new_serial\":\"SN01", 1, ""},
        {"{\"new_serial\":\"SN0101\",\"result\":\"reserved\"}", 2,
         "{\"new_serial\":\"SN0101\",\"result\":\"reserved\"}\n"},
    };
    const std::string first = "{\"new_serial\":\"SN0100\",\"result\":\"reserved\"}\n";
    const std::string next = "{\"new_serial\":\"SN0102\",\"result\":\"reserved\"}";
    for (const auto &c : cases) {
        // write() appends, so the file of the previous case has to go first.
        std::filesystem::remove(path_);
        write(first + c.tail);
        std::string error;
        auto ledger = provision_ledger::open(path_, true, &error);
        ASSERT_NE(ledger, nullptr) << error;
        // The null callback means there is nothing to ask about giving up; nobody else holds this
        // lock, so the call does not wait.
        ASSERT_TRUE(ledger->lock(nullptr, &error)) << error;
        ASSERT_TRUE(ledger->refresh(&error)) << error;
        EXPECT_EQ(ledger->marks().size(), c.marks) << c.tail;
        ASSERT_TRUE(ledger->append(next, &error)) << error;
        // The comparison is byte for byte: a fragment left in place would run into the appended
        // line and spoil both. append() is given the line without its newline and adds it.
        EXPECT_EQ(contents(), first + c.after + next + "\n");
        ledger->unlock();
        auto again = provision_ledger::open(path_, false, &error);
        ASSERT_NE(again, nullptr) << error;
        EXPECT_TRUE(again->refresh(&error)) << error;
        // A fresh reader finds one mark more than before the append, so 1 becomes 2 and 2 becomes
        // 3.
        EXPECT_EQ(again->marks().size(), c.marks + 1) << c.tail;
    }
}

TEST_F(LedgerFile, ALineLongerThanTheCapOrNoJsonObjectMeansNoLedger) {
    const struct {
        std::string text;
        const char *reason;
    } cases[] = {
        {std::string(provision_ledger::max_line + 1, 'x'), "longer than 64 KiB"},
        {std::string(provision_ledger::max_line + 1, 'x') + "\n", "longer than 64 KiB"},
        {"{}\nhello\n", "line 2, is not a line of a provision ledger"},
        {"[1, 2]\n", "line 1, is not a line of a provision ledger"},
    };
    for (const auto &c : cases) {
        std::filesystem::remove(path_);
        write(c.text);
        std::string error;
        auto ledger = provision_ledger::open(path_, false, &error);
        // Opening succeeds even here, since the text is judged when refresh() reads it.
        ASSERT_NE(ledger, nullptr) << error;
        EXPECT_FALSE(ledger->refresh(&error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// Passed to lock() as the question whether to stop waiting; answering true ends the wait at the
// first asking.
bool give_up_at_once() {
    return true;
}

TEST_F(LedgerFile, ASecondOpenerWaitsForTheLockAndCanGiveUp) {
    std::string error;
    auto first = provision_ledger::open(path_, true, &error);
    // Both ledgers live in one process, so the lock has to hold between two opens of the file and
    // not merely between processes.
    auto second = provision_ledger::open(path_, true, &error);
    ASSERT_TRUE(first && second) << error;
    ASSERT_TRUE(first->lock(nullptr, &error)) << error;
    EXPECT_FALSE(second->lock(give_up_at_once, &error));
    EXPECT_NE(error.find("another run holds"), std::string::npos) << error;
    first->unlock();
    // The same callback does no harm once the lock is free: it matters only while there is
    // something to wait for.
    EXPECT_TRUE(second->lock(give_up_at_once, &error)) << error;
}

} // namespace
