#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "configurator/app/instance_guard.h"

namespace fs = std::filesystem;

namespace {

class InstanceGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvane-guard-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(InstanceGuardTest, OnlyOneHolderAtATime) {
  {
    InstanceGuard first(dir);
    InstanceGuard second(dir);
    EXPECT_TRUE(first.acquired());
    EXPECT_FALSE(second.acquired());
    EXPECT_TRUE(fs::exists(dir / "orvane"));
  }
  InstanceGuard again(dir);
  EXPECT_TRUE(again.acquired());
}

// A second copy of the program ends at once with status 0, shows nothing and writes no log.
TEST_F(InstanceGuardTest, SecondProgramEndsSilently) {
  InstanceGuard running(dir);
  ASSERT_TRUE(running.acquired());
  const fs::path work = dir / "work";
  fs::create_directories(work);
  const std::string command = "cd '" + work.string() + "' && XDG_RUNTIME_DIR='" + dir.string() +
                              "' QT_QPA_PLATFORM=offscreen timeout 30 '" ORVANE_PROGRAM "' > out.txt 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::file_size(work / "out.txt"), 0u);
  EXPECT_FALSE(fs::exists(work / "orvane.log"));
}

TEST_F(InstanceGuardTest, HelpAndVersionAnswerWithoutWindow) {
  const std::string command = "timeout 30 '" ORVANE_PROGRAM "' --version > '" + (dir / "v.txt").string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(fs::file_size(dir / "v.txt"), 7u);
}

}  // namespace
