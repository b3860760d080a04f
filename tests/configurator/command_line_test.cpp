// SPDX-License-Identifier: MIT
#include <ostream>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config_record/config_record.h"
#include "configurator/app/command_line.h"

using namespace orvane;

namespace {

// Checks ParseCommandLine directly, then the built program as a separate process. Each Case row
// feeds one argument list to the parser; RunProgram runs ORVANE_PROGRAM through the shell and
// returns its exit status and both output streams. The start-up test builds its own command
// instead, because it needs a record file, a working directory and private state folders, and it
// judges the run by the log.
struct Case {
    const char *name;
    std::vector<std::string> args;
    bool named;
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::optional<std::string> error;
};

void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses) {
    const Case &c = GetParam();
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.error, c.error);
    // After an error the other fields are left unchecked, so named, input and output in such rows
    // have no effect.
    if (c.error)
        return;
    EXPECT_EQ(line.named, c.named);
    EXPECT_EQ(line.input, c.input);
    EXPECT_EQ(line.output, c.output);
}

// One argument that is no option names the file opened at start-up.
TEST(CommandLineFile, OneFileIsOpenedAtStartUp) {
    EXPECT_EQ(ParseCommandLine({"cfg.json"}).file, std::optional<std::string>("cfg.json"));
    // The name after -o belongs to the option, so cfg.bin, not out.bin, is the file.
    EXPECT_EQ(ParseCommandLine({"-o", "out.bin", "cfg.bin"}).file, std::optional<std::string>("cfg.bin"));
    // A leading slash does not make an option by itself: this path is a file, while /input in the
    // next line is an option word.
    EXPECT_EQ(ParseCommandLine({"/home/me/cfg.json"}).file, std::optional<std::string>("/home/me/cfg.json"));
    EXPECT_EQ(ParseCommandLine({"/input", "a.bin"}).input, std::optional<std::string>("a.bin"));
    EXPECT_FALSE(ParseCommandLine({"-i", "in.bin"}).file.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        Case{"none", {}, false, std::nullopt, std::nullopt, std::nullopt},
        Case{"both", {"-i", "cfg.bin", "-o", "out.bin"}, true, "cfg.bin", "out.bin", std::nullopt},
        Case{"slash_word", {"/input", "a.bin"}, true, "a.bin", std::nullopt, std::nullopt},
        Case{"upper_case_is_unknown",
             {"-I", "a.bin"},
             false,
             std::nullopt,
             std::nullopt,
             "unknown option '-I'"},
        Case{
            "output_without_name", {"-o"}, true, std::nullopt, std::nullopt, "option '-o' needs a file name"},
        Case{"second_file",
             {"a.bin", "x", "/o", "o.bin"},
             false,
             std::nullopt,
             std::nullopt,
             "unexpected argument 'x': only one file is opened at start-up"},
        Case{"lone_dash", {"-", "i"}, false, std::nullopt, std::nullopt, "unknown option '-'"},
        Case{"long_unknown", {"--verbose"}, false, std::nullopt, std::nullopt, "unknown option '--verbose'"}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

TEST(CommandLineFlags, HelpAndVersion) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
    EXPECT_FALSE(ParseCommandLine({"--help"}).named);
}

struct ProgramRun {
    // -1 stands for a shell that did not exit normally; a program stopped by the 30-second limit
    // shows as 124, the code of timeout.
    int status;
    std::string out;
    std::string err;
};

ProgramRun RunProgram(const std::string &arguments) {
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char pattern[] = "/tmp/orvane-cli-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    // ORVANE_PROGRAM must be a string literal, as it is joined to the literals beside it. The
    // arguments go in unquoted, so the shell splits and expands them.
    const std::string command = "timeout 30 '" ORVANE_PROGRAM "' " + arguments + " > '" +
                                (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
    const int status = std::system(command.c_str());
    auto read = [&](const char *name) {
        std::ifstream file(dir / name);
        return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    };
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("out"), read("err")};
    std::filesystem::remove_all(dir);
    return run;
}

// An unknown option is an error: the program says which and shows the usage, and does not start.
TEST(CommandLineProgram, UnknownOptionIsAnErrorWithTheUsage) {
    const ProgramRun run = RunProgram("--frobnicate");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("orvane: unknown option '--frobnicate'\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Usage: orvane [OPTION]... [FILE]"), std::string::npos) << run.err;
}

// The forms help2man reads: "Usage:" and option lines from --help, "<name> <version>" from
// --version.
TEST(CommandLineProgram, HelpAndVersionForAManualPage) {
    const ProgramRun help = RunProgram("--help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so nothing may come before the usage
    // line.
    EXPECT_EQ(help.out.rfind("Usage: orvane [OPTION]... [FILE]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("With FILE, orvane opens\nthat file at start-up."), std::string::npos)
        << help.out;
    for (const char *option : {"\n  -i FILE ", "\n  -o FILE ", "\n      --help ", "\n      --version "}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const ProgramRun version = RunProgram("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("orvane ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
}

// "orvane FILE" opens the file once the window is up: the log tells the record it loaded.
TEST(CommandLineProgram, FileGivenIsOpenedAtStartUp) {
    char pattern[] = "/tmp/orvane-start-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir / "state");
    std::filesystem::create_directories(dir / "run");
    // The runtime directory is meant to be open to its owner alone; a directory made under the
    // usual umask would let others in.
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    // A legacy record with one channel (a record without any channel is refused).
    std::vector<std::uint8_t> bytes(2768, 0);
    // The record begins with its size, low byte first: 2768 is 0x0AD0, so the bytes are 0xD0 and
    // 0x0A.
    bytes[0] = static_cast<std::uint8_t>(2768 & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(2768 >> 8);
    zq::record::ConfigRecord record = *zq::record::ConfigRecord::FromImage(bytes, nullptr);
    // Code 8 gives channel 0 the whole 16 KB of each pool.
    zq::record::SetFifoAlloc(record, 0, 8);
    zq::record::SetBurstAlloc(record, 0, 8);
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // program opens it.
    std::ofstream(dir / "start.bin", std::ios::binary)
        .write(reinterpret_cast<const char *>(record.Image().data()),
               static_cast<std::streamsize>(record.Image().size()));
    // The cd lets start.bin be a relative name; the XDG folders keep the log inside dir, and the
    // offscreen platform needs no display.
    const std::string command = "cd '" + dir.string() + "' && XDG_STATE_HOME='" + (dir / "state").string() +
                                "' XDG_RUNTIME_DIR='" + (dir / "run").string() +
                                "' QT_QPA_PLATFORM=offscreen timeout 6 '" ORVANE_PROGRAM
                                "' start.bin > out 2> err";
    // The window stays open until timeout ends it after 6 seconds, so the exit status says nothing
    // and the log is the evidence.
    std::system(command.c_str());
    std::ifstream log(dir / "state" / "orvane" / "orvane.log");
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("App struct size: 2768, size in file: 2768"), std::string::npos) << text;
    std::filesystem::remove_all(dir);
}

} // namespace
