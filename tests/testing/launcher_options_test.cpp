// SPDX-License-Identifier: MIT
// zq312-virtual's command line: values are checked, not guessed at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/launcher_options.h"

namespace {

using vchip::launcher_options;

// Checks the command line parser through its three outputs: the boolean result, the options struct
// it fills and the error text. Refusals run from a table that pairs an argument list with a piece
// of the expected message. The accepting tests parse a list and then compare fields of the struct,
// some reusing one struct for several calls, so they also rely on each parse starting again from
// the defaults. The help and version texts are checked by how they begin.
struct bad_case {
    std::vector<std::string> args;
    // Matched as a substring, so a row can quote just the part of the message that matters to it.
    const char *message_part;
};

TEST(LauncherOptions, RefusesWhatIsNotAValidValue) {
    // The fitting rows depend on ports per bus: behind a hub there are 7, so 8 chips on the
    // default single bus are one too many, and without a hub 16 chips are already refused.
    const bad_case cases[] = {
        {{"--chips", "abc", "--", "true"}, "--chips wants a whole number from 0 to 32, not 'abc'"},
        {{"--chips", "", "--", "true"}, "not ''"},
        {{"--chips", "-1", "--", "true"}, "not '-1'"},
        {{"--chips", "2x", "--", "true"}, "not '2x'"},
        {{"--chips", " 2", "--", "true"}, "not ' 2'"},
        {{"--chips", "33", "--", "true"}, "not '33'"},
        {{"--chips", "99999999999", "--", "true"}, "not '99999999999'"},
        {{"--chips"}, "--chips needs a value"},
        {{"--buses", "0", "--", "true"}, "--buses wants a whole number from 1 to 8"},
        {{"--buses=9", "--", "true"}, "not '9'"},
        {{"--hub=yes", "--", "true"}, "--hub takes no value"},
        {{"--chips", "8", "--hub", "--", "true"}, "8 chips do not fit on 1 bus(es) with 7 ports each"},
        {{"--chips", "16", "--", "true"}, "16 chips do not fit"},
        {{"--frobnicate", "--", "true"}, "unknown option --frobnicate"},
        {{"true"}, "'true' is not an option; put the program after --"},
        {{"--chips", "1"}, "no program to run"},
        {{"--chips", "1", "--"}, "no program to run"},
        {{"control"}, "a command is missing"},
        {{"--control-socket", "", "--", "true"}, "a path of 1 to 100 characters"},
    };
    for (const bad_case &c : cases) {
        launcher_options o;
        std::string error;
        // A failure is labelled with the first argument, so a row needs at least one.
        EXPECT_FALSE(vchip::parse_launcher_options(c.args, &o, &error)) << c.args[0];
        EXPECT_NE(error.find(c.message_part), std::string::npos) << "got: " << error;
    }
}

TEST(LauncherOptions, ReadsEveryOptionInBothForms) {
    launcher_options o;
    std::string error;
    // The words after -- include "--chips x", which would be refused as an option, so success here
    // also shows that parsing stops at --.
    ASSERT_TRUE(vchip::parse_launcher_options({"--chips=3", "--buses", "2", "--hub", "--high-speed",
                                               "--legacy", "--pattern", "--camera", "--control-socket=/tmp/s",
                                               "--", "prog", "--chips", "x"},
                                              &o, &error))
        << error;
    EXPECT_EQ(o.what, launcher_options::mode::run);
    EXPECT_EQ(o.chips, 3);
    EXPECT_EQ(o.buses, 2);
    EXPECT_TRUE(o.hub && o.high_speed && o.legacy && o.pattern && o.camera);
    EXPECT_EQ(o.control_path, "/tmp/s");
    EXPECT_EQ(o.program, (std::vector<std::string>{"prog", "--chips", "x"}))
        << "after -- everything is the program's";

    // The same struct is parsed into again: buses was 2 and must be back at 1.
    ASSERT_TRUE(vchip::parse_launcher_options({"--chips", "0", "--", "true"}, &o, &error));
    EXPECT_EQ(o.chips, 0);
    EXPECT_EQ(o.buses, 1);
    // 32 chips need a third bus, as two buses of 15 ports hold 30. A hub setting left from the
    // first parse would leave 3 * 7 = 21 ports and fail.
    ASSERT_TRUE(vchip::parse_launcher_options({"--chips", "32", "--buses", "3", "--", "true"}, &o, &error))
        << error;
}

// --camera-aux: cameras with their configuration interface on; --camera alone keeps it off.
TEST(LauncherOptions, CameraAuxIsACameraWithItsConfigurationInterface) {
    launcher_options o;
    std::string error;
    ASSERT_TRUE(vchip::parse_launcher_options({"--camera-aux", "--", "true"}, &o, &error)) << error;
    EXPECT_TRUE(o.camera);
    EXPECT_TRUE(o.camera_configuration);
    launcher_options plain;
    ASSERT_TRUE(vchip::parse_launcher_options({"--camera", "--", "true"}, &plain, &error)) << error;
    EXPECT_TRUE(plain.camera);
    EXPECT_FALSE(plain.camera_configuration);
    launcher_options refused;
    EXPECT_FALSE(vchip::parse_launcher_options({"--camera-aux=yes", "--", "true"}, &refused, &error));
    EXPECT_NE(error.find("--camera-aux takes no value"), std::string::npos) << error;
}

TEST(LauncherOptions, HelpVersionAndControlForms) {
    launcher_options o;
    std::string error;
    for (const char *help : {"-h", "--help"}) {
        // No program follows, which would be refused in run mode; asking for help lifts that
        // requirement.
        ASSERT_TRUE(vchip::parse_launcher_options({"--chips", "2", help}, &o, &error));
        EXPECT_EQ(o.what, launcher_options::mode::help);
    }
    for (const char *version : {"-V", "--version"}) {
        ASSERT_TRUE(vchip::parse_launcher_options({version}, &o, &error));
        EXPECT_EQ(o.what, launcher_options::mode::version);
    }
    ASSERT_TRUE(vchip::parse_launcher_options({"control", "stall", "1", "0x85"}, &o, &error));
    EXPECT_EQ(o.what, launcher_options::mode::control);
    // The word "control" itself is dropped and the rest stays text, so 0x85 is not converted here.
    EXPECT_EQ(o.command, (std::vector<std::string>{"stall", "1", "0x85"}));
    // help2man reads the usage line and the version line.
    EXPECT_EQ(vchip::launcher_help().rfind("Usage: zq312-virtual [OPTION]... -- PROGRAM [ARGUMENT]...\n", 0),
              0u);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the text is left open.
    EXPECT_EQ(vchip::launcher_version().rfind("zq312-virtual (zq312) ", 0), 0u);
}

} // namespace
