// SPDX-License-Identifier: MIT
// zq312ctl's command line: each option with good and bad values, help and version.
#include <gtest/gtest.h>

#include <functional>

#include "tools/command_line.h"
#include "tools/exit_codes.h"

namespace {

using zqtools::chip_selection;
using zqtools::command_line_result;
using zqtools::gpio_action;
using zqtools::invocation;

// Runs tables of argument lists through the zq312ctl parser and checks the result it hands back.
// Each row goes through parse(), which puts the program name in front, while joined() turns the
// same words into text for failure messages. A result either holds an invocation in run, or leaves
// run empty and carries an exit code with text for standard output or standard error. Good rows
// inspect the invocation's fields; bad rows (all but one), help and version expect run to be empty
// and check which text was filled. The tests share no state, so rows can be added in any order.
command_line_result parse(std::vector<std::string> words) {
    // The parser expects the program name as its first word, as in argv. The parameter is a copy,
    // so the table row stays as written: {"list"} reaches the parser as {"zq312ctl", "list"}, and
    // an empty row still arrives with one word.
    words.insert(words.begin(), "zq312ctl");
    return zqtools::parse_command_line(words);
}

// Puts one space before each word once there is some text. Empty words add no mark of their own:
// {"write", ""} becomes "write " with a trailing space, and an empty list becomes "". The result
// is for messages and for picking out one row, not for parsing again.
std::string joined(const std::vector<std::string> &words) {
    std::string text;
    for (const auto &w : words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

// One accepted command line and the condition its parsed form must meet. A row tests only the
// fields it is about, so a wrong value elsewhere in the invocation goes unnoticed unless another
// row looks at it.
struct GoodCase {
    std::vector<std::string> words;
    // Gives a single yes or no for the whole row, so a failure message shows the command line but
    // not which part of a combined condition was false.
    std::function<bool(const invocation &)> holds;
};

// Rows with few words pin the defaults: a bare "loopback" must give 64 MiB and 5000 ms. For
// stream's bytes, watch's count and provision's wait_count, 0 stands for "not given"; the
// bad-value test refuses a typed 0 for those options, so the two meanings cannot mix.
TEST(CommandLine, GoodValuesOfEveryOption) {
    const GoodCase cases[] = {
        {{"list"},
         [](const invocation &r) { return r.command == "list" && !r.json && !r.records && !r.debug; }},
        {{"list", "--json", "--records"}, [](const invocation &r) { return r.json && r.records; }},
        {{"--debug", "list"}, [](const invocation &r) { return r.debug; }},
        {{"list", "--debug"}, [](const invocation &r) { return r.debug; }},
        {{"info"}, [](const invocation &r) { return r.chip == chip_selection{}; }},
        {{"info", "--index", "3"}, [](const invocation &r) { return r.chip.index == 3; }},
        {{"info", "--index=0x7F"}, [](const invocation &r) { return r.chip.index == 127; }},
        {{"info", "--serial", "ZQ0001"},
         [](const invocation &r) {
             // The kind is checked as well as the text, because the kind records which option made
             // the choice. The same holds for the path row that follows.
             return r.chip.kind == chip_selection::by::serial && r.chip.serial == "ZQ0001";
         }},
        {{"info", "--path", "1-2.3"},
         [](const invocation &r) {
             // "1-2.3" splits at the dash into bus 1 and then at the dot into the port chain {2,
             // 3}, kept in the order written.
             return r.chip.kind == chip_selection::by::path && r.chip.path.bus == 1 &&
                    r.chip.path.ports == std::vector<uint8_t>{2, 3};
         }},
        {{"info", "--json"}, [](const invocation &r) { return r.command == "info" && r.json; }},
        {{"read", "-o", "x.bin", "--format", "raw"},
         [](const invocation &r) { return r.output == "x.bin" && r.format == zqtools::record_format::raw; }},
        {{"read", "--output=x", "--format=json"},
         [](const invocation &r) { return r.output == "x" && r.format == zqtools::record_format::json; }},
        {{"write", "f.json", "--dry-run"},
         [](const invocation &r) { return r.input == "f.json" && r.dry_run && r.verify; }},
        {{"write", "-"}, [](const invocation &r) { return r.input == "-"; }},
        {{"write", "--no-verify", "f"}, [](const invocation &r) { return r.input == "f" && !r.verify; }},
        {{"diff", "a.json", "chip:index=2"},
         [](const invocation &r) {
             // A side of diff is either a file or a chip, told apart by is_chip. "a.json" is taken
             // as a file name, while the "chip:" prefix makes the second side a chip with its own
             // selection, here index 2.
             return !r.first.is_chip && r.first.file == "a.json" && r.second.is_chip &&
                    r.second.chip.index == 2;
         }},
        {{"diff", "chip", "chip:serial=X", "--index", "1"},
         [](const invocation &r) {
             // A bare "chip" takes its selection from the command's own options, so --index 1
             // lands in the first side. The second side names its chip itself with
             // "chip:serial=X", and --index must not override that.
             return r.first.is_chip && r.first.chip.index == 1 &&
                    r.second.chip.kind == chip_selection::by::serial && r.second.chip.serial == "X";
         }},
        {{"diff", "chip:path=2-1", "./chip", "--json"},
         [](const invocation &r) {
             // "./chip" must stay a file name: only the plain word "chip" or the "chip:" prefix
             // selects a device, which leaves a way to compare a file that is really called chip.
             return r.first.chip.path.bus == 2 && r.second.file == "./chip" && r.json;
         }},
        {{"gpio", "get", "--json"}, [](const invocation &r) { return r.command == "gpio get" && r.json; }},
        {{"gpio", "set", "0=1", "2=in", "1=low", "--pull", "1=up", "--pull", "0=off"},
         [](const invocation &r) {
             // Settings are stored in the order typed, not by pin: 0=1 comes first as high, 2=in
             // second as input, 1=low third as low. Pulls go into a list of their own, also in
             // typed order, with code 2 for up and 1 for off.
             return r.command == "gpio set" && r.gpio.size() == 3 && r.gpio[0].pin == 0 &&
                    r.gpio[0].action == gpio_action::high && r.gpio[1].action == gpio_action::input &&
                    r.gpio[2].action == gpio_action::low && r.pulls.size() == 2 && r.pulls[0].pin == 1 &&
                    r.pulls[0].code == 2 && r.pulls[1].code == 1;
         }},
        {{"gpio", "set", "--pull", "2=down", "2=high"},
         [](const invocation &r) {
             // Each --pull takes exactly one word, so "2=high" after it is still read as a pin
             // setting. Pin 2 appears in both lists without counting as a duplicate, since repeats
             // are refused only within one list. Code 0 is down, so 0 is a real pull value and not
             // a sign of "none".
             return r.pulls.size() == 1 && r.pulls[0].code == 0 && r.gpio.size() == 1;
         }},
        {{"mem", "read", "0x1000", "16", "--expect-crc", "0xBEEF"},
         [](const invocation &r) { return r.address == 0x1000 && r.length == 16 && r.expect_crc == 0xBEEF; }},
        {{"mem", "read", "0xFFFFFFFF", "1"}, [](const invocation &r) { return r.address == 0xFFFFFFFF; }},
        {{"mem", "read", "0", "65535", "-o", "-"},
         [](const invocation &r) { return r.length == 65535 && r.output == "-"; }},
        {{"mem", "write", "4096", "--hex", "de ad:BE,ef"},
         [](const invocation &r) {
             // Blanks, colons and commas may separate the byte pairs, even mixed, and either
             // letter case is accepted: "de ad:BE,ef" gives the four bytes DE AD BE EF.
             return r.address == 4096 && r.hex_data == std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF};
         }},
        {{"mem", "write", "0", "data.bin", "--no-verify"},
         [](const invocation &r) { return r.input == "data.bin" && !r.verify; }},
        {{"mem", "crc", "--serial", "S"}, [](const invocation &r) { return r.command == "mem crc"; }},
        {{"loopback"},
         [](const invocation &r) { return r.mebibytes == 64 && r.timeout_ms == 5000 && !r.progress; }},
        {{"loopback", "--mib", "1", "--timeout", "0.5", "--progress"},
         [](const invocation &r) { return r.mebibytes == 1 && r.timeout_ms == 500 && r.progress; }},
        {{"loopback", "--mib", "1048576"}, [](const invocation &r) { return r.mebibytes == 1048576; }},
        {{"stream", "--bytes", "1000", "--timeout", "2", "-o", "s.bin"},
         [](const invocation &r) { return r.bytes == 1000 && r.timeout_ms == 2000 && r.output == "s.bin"; }},
        {{"stream"}, [](const invocation &r) { return r.bytes == 0 && r.output.empty(); }},
        {{"watch", "--json", "--duration", "1.5", "--count", "3", "--no-notifications"},
         [](const invocation &r) {
             // Durations are typed in seconds and held in milliseconds, so 1.5 becomes 1500.
             // Notifications are on by default and the option clears the flag, hence the negation.
             return r.json && r.duration_ms == 1500 && r.count == 3 && !r.notifications;
         }},
        {{"watch"},
         [](const invocation &r) { return r.duration_ms == 0 && r.count == 0 && r.notifications; }},
        {{"provision", "board.json", "--serial-start", "SN0100"},
         [](const invocation &r) {
             // An empty chips list means that no board was selected on the command line; it is not
             // filled with a default selection.
             return r.command == "provision" && r.input == "board.json" && r.serial_start == "SN0100" &&
                    r.chips.empty() && !r.wait && !r.dry_run && !r.json && r.log.empty();
         }},
        {{"provision", "-", "--serial-start=A1", "--path", "2-1", "--path", "1-3.2", "--serial", "ZQ0001",
          "--index", "4", "--dry-run", "--json", "--log", "batch.log"},
         [](const invocation &r) {
             // The list is grouped by kind, not by typing order: the index comes first, then the
             // serial, then the paths. Although --path 2-1 was typed first, it ends up in
             // chips[2], and 1-3.2 follows it in chips[3] because paths keep their order among
             // themselves.
             return r.input == "-" && r.chips.size() == 4 && r.chips[0].kind == chip_selection::by::index &&
                    r.chips[0].index == 4 && r.chips[1].serial == "ZQ0001" && r.chips[2].path.bus == 2 &&
                    r.chips[3].path.ports == std::vector<uint8_t>{3, 2} && r.dry_run && r.json &&
                    r.log == "batch.log";
         }},
        {{"provision", "b.bin", "--serial-start", "SN1", "--wait"},
         [](const invocation &r) { return r.wait && r.wait_count == 0; }},
        {{"provision", "--wait", "12", "b.bin", "--serial-start", "SN1"},
         [](const invocation &r) { return r.wait && r.wait_count == 12 && r.input == "b.bin"; }},
        {{"provision", "b.json", "--serial-start", "SN1", "--verify", "--log", "line.log", "--csv",
          "labels.csv"},
         [](const invocation &r) {
             // For provision, --verify sets check_boards, a different field from the verify flag
             // that --no-verify clears for write and mem write. The station stays empty when it is
             // not given, so a caller can tell that from a typed name, as an empty --station is
             // refused.
             return r.check_boards && !r.renumber && r.csv == "labels.csv" && r.log == "line.log" &&
                    r.station.empty();
         }},
        {{"provision", "b.json", "--serial-start", "SN1", "--renumber", "--station", "bench 7"},
         [](const invocation &r) { return r.renumber && !r.check_boards && r.station == "bench 7"; }},
    };
    for (const auto &c : cases) {
        const auto result = parse(c.words);
        // This has to be an ASSERT because the next line dereferences run, which is undefined on
        // an empty optional. The price is that the first refused row ends the whole test, so later
        // rows are not tried until it is mended.
        ASSERT_TRUE(result.run.has_value()) << joined(c.words) << ": " << result.err_text;
        EXPECT_TRUE(c.holds(*result.run)) << joined(c.words);
        // An accepted command line must also be silent: a warning printed next to a valid result
        // would fail here.
        EXPECT_TRUE(result.err_text.empty()) << joined(c.words);
    }
}

// One command line that must be refused. Words are kept separate so that a row can hold an empty
// argument, as in {"write", ""}, which differs from the missing argument in {"write"}.
struct BadCase {
    std::vector<std::string> words;
    const char *named; // what the message must name: the option or argument
};

// Many rows sit one step outside a limit whose last good value is in the test above: index 128
// against 127, 1048577 MiB against 1048576, length 65536 against 65535. An address and length are
// also checked together: 0xFFFFFFFF with length 1 is accepted, but length 2 would run past the
// 32-bit range, and the message blames LENGTH.
TEST(CommandLine, BadValuesAreUsageErrorsNamingTheOption) {
    const BadCase cases[] = {
        {{"info", "--index", "abc"}, "--index"},
        {{"info", "--index", "-1"}, "--index"},
        {{"info", "--index", "128"}, "--index"},
        {{"info", "--index", "1.0"}, "--index"},
        {{"info", "--index"}, "--index"},
        {{"info", "--serial", ""}, "--serial"},
        {{"info", "--serial", std::string(32, 'x')}, "--serial"},
        {{"info", "--path", "1"}, "--path"},
        {{"info", "--path", "1-2.0"}, "--path"},
        {{"info", "--index", "1", "--serial", "X"}, "--index"},
        {{"info", "--serial", "X", "--path", "1-1"}, "--serial"},
        {{"read", "--format", "xml"}, "--format"},
        {{"read", "FILE"}, "FILE"},
        {{"read", "--json"}, "--json"},
        {{"read", "--output", ""}, "--output"},
        {{"read", "-o", ""}, "--output"},
        {{"mem", "read", "0", "1", "--output="}, "--output"},
        {{"stream", "-o", ""}, "--output"},
        {{"write", ""}, "FILE"},
        {{"mem", "write", "0", ""}, "FILE"},
        {{"diff", "", "chip"}, "A"},
        {{"write"}, "FILE"},
        {{"write", "a", "b"}, "b"},
        {{"diff", "a"}, "B"},
        {{"diff", "a", "chip:index=x"}, "B"},
        {{"diff", "chip:bogus", "b"}, "A"},
        {{"diff", "-", "-"}, ""}, // refused when it runs: both cannot be standard input
        {{"gpio", "set", "3=1"}, "PIN=VALUE"},
        {{"gpio", "set", "0=2"}, "PIN=VALUE"},
        {{"gpio", "set", "0"}, "PIN=VALUE"},
        {{"gpio", "set", "0=1", "0=0"}, "pin 0"},
        {{"gpio", "set", "0=1", "--pull", "1=sideways"}, "--pull"},
        {{"gpio", "set", "0=1", "--pull", "1=up", "--pull", "1=down"}, "pin 1"},
        {{"gpio", "set"}, "PIN=VALUE"},
        {{"gpio"}, "subcommand"},
        {{"mem", "read", "0x1000"}, "LENGTH"},
        {{"mem", "read", "0x1000", "0"}, "LENGTH"},
        {{"mem", "read", "0x1000", "65536"}, "LENGTH"},
        {{"mem", "read", "0x100000000", "1"}, "ADDRESS"},
        {{"mem", "read", "-5", "1"}, "ADDRESS"},
        {{"mem", "read", "0xFFFFFFFF", "2"}, "LENGTH"},
        {{"mem", "read", "1", "2", "--expect-crc", "0x10000"}, "--expect-crc"},
        {{"mem", "write", "0x10"}, "--hex"},
        {{"mem", "write", "0x10", "--hex", "xyz"}, "--hex"},
        {{"mem", "write", "0x10", "--hex", "abc"}, "--hex"},
        {{"mem", "write", "0x10", "f", "--hex", "00"}, "--hex"},
        {{"loopback", "--mib", "-1"}, "--mib"},
        {{"loopback", "--mib", "0"}, "--mib"},
        {{"loopback", "--mib", "1048577"}, "--mib"},
        {{"loopback", "--mib", "99999999999999999999"}, "--mib"},
        {{"loopback", "--timeout", "0"}, "--timeout"},
        {{"loopback", "--timeout", "abc"}, "--timeout"},
        {{"loopback", "--timeout", "3601"}, "--timeout"},
        {{"stream", "--bytes", "0"}, "--bytes"},
        {{"stream", "--bytes", "1.5"}, "--bytes"},
        {{"stream", "--bytes", "1125899906842625"}, "--bytes"},
        {{"stream", "--timeout", "-2"}, "--timeout"},
        {{"watch", "--count", "0"}, "--count"},
        {{"watch", "--duration", "-3"}, "--duration"},
        {{"watch", "--index", "1"}, "--index"},
        {{"list", "--index", "1"}, "--index"},
        {{"list", "--jsn"}, "--jsn"},
        {{"bogus"}, "bogus"},
        {{}, "command is required"},
        {{"help", "nothing"}, "nothing"},
        {{"provision", "b.json"}, "--serial-start"},
        {{"provision", "--serial-start", "SN1"}, "TEMPLATE"},
        {{"provision", "b.json", "--serial-start", "SN"}, "--serial-start"},
        {{"provision", "b.json", "--serial-start", "SN 01"}, "--serial-start"},
        {{"provision", "b.json", "--serial-start", std::string(29, 'S') + "100"}, "--serial-start"},
        {{"provision", "b.json", "--serial-start", "SN1", "--path", "1"}, "--path"},
        {{"provision", "b.json", "--serial-start", "SN1", "--index", "200"}, "--index"},
        {{"provision", "b.json", "--serial-start", "SN1", "--wait", "0"}, "--wait"},
        {{"provision", "b.json", "--serial-start", "SN1", "--wait", "--index", "1"}, "--index"},
        {{"provision", "b.json", "--serial-start", "SN1", "--log", ""}, "--log"},
        {{"provision", "", "--serial-start", "SN1"}, "TEMPLATE"},
        {{"provision", "b.json", "--serial-start", "SN1", "--verify", "--dry-run"}, "--dry-run"},
        {{"provision", "b.json", "--serial-start", "SN1", "--verify", "--renumber"}, "--renumber"},
        {{"provision", "b.json", "--serial-start", "SN1", "--verify", "--wait"}, "--verify"},
        {{"provision", "b.json", "--serial-start", "SN1", "--station", ""}, "--station"},
        {{"provision", "b.json", "--serial-start", "SN1", "--csv", ""}, "--csv"},
    };
    for (const auto &c : cases) {
        const auto result = parse(c.words);
        // This row is the exception in the table: the parser lets it through. The continue is
        // needed because the checks below demand an empty run and a usage error; the row's empty
        // name is therefore never searched for.
        if (joined(c.words) == "diff - -") {
            ASSERT_TRUE(result.run.has_value()); // the command itself refuses it (see the exit code tests)
            continue;
        }
        EXPECT_FALSE(result.run.has_value()) << joined(c.words);
        EXPECT_EQ(result.exit_code, zqtools::exit_usage) << joined(c.words);
        // Standard output must stay empty on an error, so that a script capturing it does not take
        // an error message for data.
        EXPECT_TRUE(result.out_text.empty()) << joined(c.words);
        // A plain substring search, so the wording may change freely as long as the option or
        // argument is still named. "-o" with an empty value must be reported under its long name,
        // --output.
        EXPECT_NE(result.err_text.find(c.named), std::string::npos)
            << joined(c.words) << ": " << result.err_text;
        // Calling rfind with position 0 can match only at the very start, so this tests for a
        // prefix; a match further on gives npos and fails.
        EXPECT_EQ(result.err_text.rfind("zq312ctl: ", 0), 0u) << result.err_text;
    }
}

TEST(CommandLine, MistypedCommandsAreUsageErrorsThatNameTheClosestCommand) {
    // The names field includes the quotes, so the check covers the complete name as shown and not
    // just a part of it.
    struct Case {
        std::vector<std::string> words;
        const char *names;     // the mistyped command as the message shows it
        const char *suggested; // the command it offers; nullptr: none
    };
    // The message names the command down to the word that failed. "gpio sett" shows both words
    // since gpio itself is known, while "mme crc" shows only 'mme' because the lookup stops there.
    // Global options such as --debug and a leading "help" are not part of the name.
    const Case cases[] = {
        {{"lst"}, "'lst'", "did you mean 'list'?"},
        {{"wrie", "board.json"}, "'wrie'", "did you mean 'write'?"},
        {{"--debug", "provison"}, "'provison'", "did you mean 'provision'?"},
        {{"gpio", "sett", "0=1"}, "'gpio sett'", "did you mean 'gpio set'?"},
        {{"mem", "reda", "0", "4"}, "'mem reda'", "did you mean 'mem read'?"},
        {{"mme", "crc"}, "'mme'", "did you mean 'mem'?"},
        {{"help", "ilst"}, "'ilst'", "did you mean 'list'?"},
        {{"help", "gpio", "gett"}, "'gpio gett'", "did you mean 'gpio get'?"},
        {{"frobnicate"}, "'frobnicate'", nullptr},
        {{"gpio", "toggle"}, "'gpio toggle'", nullptr},
    };
    for (const auto &c : cases) {
        const auto result = parse(c.words);
        EXPECT_FALSE(result.run.has_value()) << joined(c.words);
        EXPECT_EQ(result.exit_code, zqtools::exit_usage) << joined(c.words);
        EXPECT_EQ(result.err_text.rfind(std::string("zq312ctl: there is no command ") + c.names, 0), 0u)
            << joined(c.words) << ": " << result.err_text;
        // Both branches matter: without the second one, a far-fetched suggestion for "frobnicate"
        // or "gpio toggle" would pass unseen.
        if (c.suggested != nullptr)
            EXPECT_NE(result.err_text.find(c.suggested), std::string::npos)
                << joined(c.words) << ": " << result.err_text;
        else
            EXPECT_EQ(result.err_text.find("did you mean"), std::string::npos)
                << joined(c.words) << ": " << result.err_text;
    }
}

// Help can be asked for with "help COMMAND" or with --help after the command, and both forms must
// lead to that command's own usage line. The texts in shows may appear in any order, since each is
// searched for separately.
TEST(CommandLine, HelpGoesToStandardOutputWithExitCodeZero) {
    struct Case {
        std::vector<std::string> words;
        std::vector<const char *> shows;
    };
    const Case cases[] = {
        {{"--help"},
         {"Usage: zq312ctl", "list", "info", "read", "write", "diff", "gpio", "mem", "loopback", "stream",
          "watch", "Exit status:", "130", "--path BUS-PORT"}},
        {{"-h"}, {"Usage: zq312ctl"}},
        {{"help"}, {"Usage: zq312ctl", "Exit status:"}},
        {{"help", "read"}, {"Usage: zq312ctl read", "--output", "--format"}},
        {{"read", "--help"}, {"Usage: zq312ctl read", "--serial"}},
        {{"help", "gpio", "set"}, {"Usage: zq312ctl gpio set", "PIN=VALUE", "--pull"}},
        {{"gpio", "set", "--help"}, {"Usage: zq312ctl gpio set"}},
        {{"help", "mem"}, {"Usage: zq312ctl mem", "read", "write", "crc"}},
        {{"help", "help"}, {"Usage: zq312ctl help", "COMMAND"}},
        {{"help", "provision"},
         {"Usage: zq312ctl provision", "TEMPLATE", "--serial-start", "--wait [N]", "--log", "--dry-run",
          "--verify", "--renumber", "--csv", "--station", "ledger", "130"}},
        {{"--help-all"}, {"--dry-run", "--expect-crc", "--no-notifications", "--mib"}},
    };
    for (const auto &c : cases) {
        const auto result = parse(c.words);
        // Help leaves run empty just as an error does, so a caller must look at exit_code, not at
        // run, to tell success from failure.
        EXPECT_FALSE(result.run.has_value()) << joined(c.words);
        EXPECT_EQ(result.exit_code, 0) << joined(c.words);
        EXPECT_TRUE(result.err_text.empty()) << joined(c.words) << ": " << result.err_text;
        for (const char *text : c.shows)
            EXPECT_NE(result.out_text.find(text), std::string::npos) << joined(c.words) << " lacks " << text;
    }
}

// Both spellings of the option must produce three named lines: the tool first, then the library
// and libusb, whose order between themselves is not checked.
TEST(CommandLine, VersionNamesToolLibraryAndLibusb) {
    for (const char *flag : {"--version", "-V"}) {
        const auto result = parse({flag});
        EXPECT_FALSE(result.run.has_value()) << flag;
        EXPECT_EQ(result.exit_code, 0) << flag;
        EXPECT_TRUE(result.err_text.empty()) << flag << ": " << result.err_text;
        EXPECT_EQ(result.out_text.rfind("zq312ctl ", 0), 0u) << flag << ": " << result.out_text;
        // The newline in the search text requires the name to begin a line after the first. A
        // mention in the middle of a line would not count.
        EXPECT_NE(result.out_text.find("\nlibzq312 "), std::string::npos) << flag << ": " << result.out_text;
        EXPECT_NE(result.out_text.find("\nlibusb 1."), std::string::npos) << flag << ": " << result.out_text;
        // Calling back() on an empty string is undefined, so this check must stop the test before
        // the next line runs.
        ASSERT_FALSE(result.out_text.empty()) << flag;
        EXPECT_EQ(result.out_text.back(), '\n') << flag;
    }
}

} // namespace
