#include <ostream>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "configurator/app/command_line.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;
  bool named;
  std::optional<std::string> input;
  std::optional<std::string> output;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses) {
  const Case& c = GetParam();
  const CommandLine line = ParseCommandLine(c.args);
  EXPECT_EQ(line.named, c.named);
  EXPECT_EQ(line.input, c.input);
  EXPECT_EQ(line.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(Case{"none", {}, false, std::nullopt, std::nullopt},
                      Case{"both", {"-i", "cfg.bin", "-o", "out.bin"}, true, "cfg.bin", "out.bin"},
                      Case{"slash_word", {"/input", "a.bin"}, true, "a.bin", std::nullopt},
                      Case{"upper_case_ignored", {"-I", "a.bin"}, false, std::nullopt, std::nullopt},
                      Case{"output_last", {"-o"}, true, std::nullopt, std::nullopt},
                      Case{"only_output", {"x", "/o", "o.bin"}, true, std::nullopt, "o.bin"},
                      Case{"single_char", {"-", "i"}, false, std::nullopt, std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(CommandLineFlags, HelpAndVersion) {
  EXPECT_TRUE(ParseCommandLine({"--help"}).help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).version);
  EXPECT_FALSE(ParseCommandLine({"--help"}).named);
}

}  // namespace
