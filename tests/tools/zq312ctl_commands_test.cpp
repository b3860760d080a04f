// SPDX-License-Identifier: MIT
// zq312ctl's commands against virtual chips, run in-process with the real libusb: what each
// command does to the chip, what it prints, and its exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "config_record/record_json.h"
#include "testing/demo_record.h"
#include "tests/library/virtual_chip_fixture.h"
#include "tools/chip_access.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/interruption.h"
#include "tools/output_stream.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Drives the tool from its words to its effects: a test plugs in virtual chips, passes words to
// run(), and compares the exit code, the captured texts and the chip's state or request log. run()
// sends both output streams to files that are read back here, so a test can also watch the output
// grow while a command runs on another thread. The interruption flag belongs to the whole process
// and is cleared before each test. Faults, sinks and sources set on a chip act on the runs that
// follow, so the order of steps inside a test matters.
std::string file_text(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// For words that the parser settles by itself, these are the parser's own code and texts;
// otherwise they come from the command that ran.
struct tool_result {
    int code = 0;
    std::string out, err;
};

class ToolCommands : public zqtest::VirtualChipTest {
protected:
    // The process id keeps test processes that run side by side out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("zq312ctl-test-" + std::to_string(getpid()));

    void SetUp() override {
        fs::create_directories(dir);
        // An interruption requested by an earlier test would otherwise still be set and stop the
        // next long-running command.
        zqtools::clear_interruption();
    }
    void TearDown() override {
        fs::remove_all(dir);
        // This override hides the base class's clean-up, so it has to be called by name.
        VirtualChipTest::TearDown();
    }

    // A chip with a record, as the launcher sets one up.
    std::shared_ptr<vchip::virtual_chip> chip_with_record(const vchip::device_spec &spec) {
        // Returns the chip that is plugged in, not a copy, so that a test can look into its log or
        // set faults on it later.
        auto chip = plug(spec);
        chip->set_record(vchip::demo_record(spec, 4064));
        return chip;
    }

    // Runs zq312ctl with these words; standard output goes to `stdout_file` (in `dir`).
    tool_result run(std::vector<std::string> words, const std::string &stdout_name = "stdout") {
        // The parser expects the program name as the first word, as in argv; tests leave it out.
        words.insert(words.begin(), "zq312ctl");
        const auto parsed = zqtools::parse_command_line(words);
        // Nothing to run means that the parser has already settled the outcome. No output files
        // are made in that case.
        if (!parsed.run)
            return {parsed.exit_code, parsed.out_text, parsed.err_text};
        // Runs that overlap, or whose output is polled, need names of their own; the default name
        // is overwritten by the next run.
        const fs::path out_path = dir / stdout_name;
        const fs::path err_path = dir / (stdout_name + ".err");
        auto out = zqtools::output_stream::to_file(out_path.string(), false);
        FILE *err = std::fopen(err_path.c_str(), "w");
        tool_result result;
        result.code = zqtools::run_invocation(*parsed.run, *out, err);
        // The output has to be finished, and the error file closed, before the two files are read,
        // or buffered text would be missing from the result.
        EXPECT_TRUE(out->finish()) << out->error();
        std::fclose(err);
        result.out = file_text(out_path);
        result.err = file_text(err_path);
        return result;
    }

    // The unnamed stream is destroyed at the end of its statement, so the content is in the file
    // before the path is handed out.
    fs::path write_file(const std::string &name, const std::string &content) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Looks for a vendor request to the device (0x40) with number 1, which carries a record to the
    // chip; the same number with 0xC0 reads it. A write of unchanged bytes is found too, which
    // comparing records would miss.
    static bool wrote_record(const vchip::virtual_chip &chip) {
        for (const auto &r : chip.requests())
            if (r.setup.request_type == 0x40 && r.setup.request == 1)
                return true;
        return false;
    }

    // A chip that does not keep what it was given: after a write, the next read of the whole
    // record finds max_power_ss (byte 3) changed.
    static void forget_after_writes(vchip::virtual_chip &chip) {
        // The flag is shared because the callback lives on in the chip after this function has
        // returned.
        auto written = std::make_shared<bool>(false);
        // The fault condition is used for its side effect: it sees the requests going by, notes a
        // write, and spoils the record when the next read longer than 4 bytes comes. A shorter
        // read leaves the flag set for the full one.
        chip.add_control_fault({[&chip, written](const vchip::setup_packet &s) {
                                    if (s.request == 1 && s.request_type == 0x40) {
                                        *written = true;
                                    } else if (s.request == 1 && s.request_type == 0xC0 && s.length > 4 &&
                                               *written) {
                                        *written = false;
                                        // The flag has just been cleared, so one write spoils one
                                        // read. Flipping the lowest bit turns a stored 7 into a 6.
                                        auto record = chip.record();
                                        record[3] ^= 1;
                                        chip.set_record(record);
                                    }
                                    // Not matching keeps the I/O error below from being raised, so
                                    // the requests themselves succeed.
                                    return false;
                                },
                                vchip::fault::io_error, 0, -1});
    }
};

// The chip is never asked anything when the file is not a record: the tool refuses it first.
TEST_F(ToolCommands, WriteRefusesWhatIsNoRecordBeforeTouchingTheChip) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    // The length word says 4064 (0xE0, 0x0F) while the file holds 4000 bytes, as if a copy had
    // been cut short.
    std::string truncated(4000, '\0');
    truncated[0] = static_cast<char>(0xE0);
    truncated[1] = 0x0F;
    const struct {
        const char *name;
        std::string content;
        const char *in_error;
    } cases[] = {
        {"notes.txt", "hello", "not a configuration record"},
        {"broken.json", "{\n  \"record_length\": 4064\n  \"layout\": 1\n}", "line 3, column"},
        {"list.json", "[1, 2, 3]", "not an object"},
        {"short.bin", truncated, "holds 4000 bytes"},
        {"empty.bin", "", "empty"},
    };
    for (const auto &c : cases) {
        const auto result = run({"write", write_file(c.name, c.content).string()});
        EXPECT_EQ(result.code, zqtools::exit_bad_input) << c.name;
        EXPECT_NE(result.err.find(c.in_error), std::string::npos) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find("the chip was not touched"), std::string::npos) << result.err;
    }
    // The log is still empty after all the runs, so not even a read was sent to the chip.
    EXPECT_TRUE(chip->requests().empty());
}

// A JSON record is written as the record it describes, whatever the case of its name's suffix.
TEST_F(ToolCommands, JsonRecordIsWrittenAsJsonWhateverItsName) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    const auto before = run({"read"});
    ASSERT_EQ(before.code, 0) << before.err;
    // read prints the record as JSON, so one member can be edited and the rest goes back
    // unchanged.
    json doc = json::parse(before.out);
    doc["general"]["vendor_id"] = "0x1D50";
    const auto path = write_file("edited.JSON", doc.dump(2));
    const auto result = run({"write", path.string()});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("general.vendor_id: \"0x1209\" -> \"0x1D50\""), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("read back and verified"), std::string::npos) << result.out;
    // Looks at the chip directly instead of trusting the tool's report: JSON text stored as raw
    // bytes would begin with a brace.
    const auto stored = chip->record();
    ASSERT_EQ(stored.size(), 4064u);
    EXPECT_EQ(stored[0], 0xE0); // still a record: the length word, not a '{'
    const auto after = run({"read"});
    EXPECT_EQ(json::parse(after.out)["general"]["vendor_id"], "0x1D50");
}

TEST_F(ToolCommands, DryRunListsTheChangesAndWritesNothing) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    // Taken before the first command, so the comparison at the end covers both runs.
    const auto original = chip->record();
    json doc = json::parse(run({"read"}).out);
    doc["general"]["product_id"] = "0x0001";
    doc["general"]["max_power_ss"] = 7;
    const auto result = run({"write", "--dry-run", write_file("r.json", doc.dump()).string()});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("2 fields would change"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("general.product_id"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("general.max_power_ss"), std::string::npos) << result.out;
    // Both checks are needed: the log would show a write that put the same bytes back, and the
    // record would show a change made in another way.
    EXPECT_FALSE(wrote_record(*chip));
    EXPECT_EQ(chip->record(), original);
}

TEST_F(ToolCommands, DiffComparesChipsAndFilesFieldByField) {
    chip_with_record(zqtest::chip_at_port(1));
    auto second = zqtest::chip_at_port(2);
    chip_with_record(second);
    // Two chips are plugged in and none is named. read and the plain chip operand of diff have to
    // settle on the same one, or the comparison below would not come out equal.
    const auto saved = run({"read", "--output", (dir / "first.bin").string()});
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(fs::file_size(dir / "first.bin"), 4064u); // a name without .json saves the raw record

    const auto same = run({"diff", (dir / "first.bin").string(), "chip"});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_NE(same.out.find("equal"), std::string::npos);

    // A difference is a result and not a failure of the command: the document is complete and the
    // exit code alone tells a script that the sides differ. The first operand is the before side,
    // the second the after side.
    const auto differ = run({"diff", "chip:index=0", "chip:serial=ZQ0002", "--json"});
    EXPECT_EQ(differ.code, zqtools::exit_mismatch) << differ.err;
    const json doc = json::parse(differ.out);
    EXPECT_FALSE(doc["equal"].get<bool>());
    // The serial number must be among the changes; other members may differ as well without
    // failing the test.
    bool serial_named = false;
    for (const auto &change : doc["changes"])
        if (change["path"] == "string_table.serial_number")
            serial_named = change["before"] == "ZQ0001" && change["after"] == "ZQ0002";
    EXPECT_TRUE(serial_named) << differ.out;
}

// Arrival, a chip notification and removal, as JSON lines, each as it happens.
TEST_F(ToolCommands, WatchReportsArrivalNotificationAndRemoval) {
    // The watcher starts on an empty bus so that plugging in counts as an arrival. The count of 3
    // lets it end by itself after the third event.
    auto watching = std::async(std::launch::async, [this] {
        return run({"watch", "--json", "--count", "3"}, "watch");
    });
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    // The watcher opens the chip to receive its notifications: then one is sent.
    ASSERT_TRUE(
        zqtest::eventually([&] { return !chip->claimed_interfaces().empty(); }, std::chrono::seconds(30)));
    // A notification sent before the interface is claimed would have nobody to receive it, hence
    // the wait above.
    chip->notify({0xEF, 0xBE, 0xAD, 0xDE});
    ASSERT_TRUE(
        zqtest::eventually([&] { return file_text(dir / "watch").find("notification") != std::string::npos; },
                           std::chrono::seconds(30)));
    // The chip is pulled only after the notification has shown up in the file. That fixes the
    // order of the events, and it proves that lines are written as they happen and not at the end.
    bus->unplug(chip);
    ASSERT_EQ(watching.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto result = watching.get();
    ASSERT_EQ(result.code, 0) << result.err;

    std::vector<json> events;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        events.push_back(json::parse(line));
    ASSERT_EQ(events.size(), 3u) << result.out;
    EXPECT_EQ(events[0]["event"], "arrived");
    EXPECT_EQ(events[1]["event"], "notification");
    EXPECT_EQ(events[1]["kind"], 2);
    EXPECT_EQ(events[2]["event"], "removed");
    // The removal carries the same identity as the arrival, although the chip can no longer be
    // asked for it.
    for (const auto &event : events) {
        EXPECT_EQ(event["serial"], "ZQ0001");
        EXPECT_EQ(event["path"], "1-1");
        EXPECT_EQ(event["vendor_id"], "0x1209");
    }
}

// --path selects the chip at that place, also behind a hub and when serial numbers repeat.
// The tool finds each chip's place on the bus from what the kernel knows: a listing asks the
// chip for its language list only when the library reads the chip's texts from the chip (sysfs
// lacks them), and the library does that once for a chip it has not seen before.
TEST_F(ToolCommands, ListingsAskTheChipForItsLanguagesOnlyOnce) {
    auto in_sysfs = chip_with_record(zqtest::chip_at_port(1));
    auto not_in_sysfs_spec = zqtest::chip_at_port(2);
    // Leaves the library with no source for this chip's texts but the chip itself.
    not_in_sysfs_spec.strings_in_sysfs = false;
    auto not_in_sysfs = chip_with_record(not_in_sysfs_spec);
    for (const char *format : {"", "--json"}) {
        std::vector<std::string> words{"list"};
        // The plain listing has no option word; an empty string would be passed on as a word of
        // its own.
        if (*format != 0)
            words.emplace_back(format);
        const auto listed = run(words);
        ASSERT_EQ(listed.code, 0) << listed.err;
        EXPECT_NE(listed.out.find("1-1"), std::string::npos) << listed.out;
    }
    const auto language_reads = [](const vchip::virtual_chip &chip) {
        int reads = 0;
        // Request 6 is the standard GET_DESCRIPTOR, and the value 0x0300 asks for string
        // descriptor 0, which holds the list of languages.
        for (const vchip::logged_request &r : chip.requests())
            reads += r.setup.request == 6 && r.setup.value == 0x0300 ? 1 : 0;
        return reads;
    };
    EXPECT_EQ(language_reads(*in_sysfs), 0);
    // Two listings ran, so a count of 1 shows that the second one used what the first had learned.
    EXPECT_EQ(language_reads(*not_in_sysfs), 1);
}

TEST_F(ToolCommands, PathSelectsTheChipAtThatPlace) {
    auto first = zqtest::chip_at_port(1);
    first.serial = "SAME";
    // The hub sits at root port 9, which no other case uses: the bus keeps its hubs.
    auto behind_hub = zqtest::chip_at_port(2);
    // Port 9 of the root and port 3 of the hub on it, written as 1-9.3 after the bus number.
    behind_hub.ports = {9, 3};
    behind_hub.address = 9;
    behind_hub.serial = "SAME";
    auto a = chip_with_record(first);
    auto b = chip_with_record(behind_hub);

    const auto listed = run({"list", "--json"});
    ASSERT_EQ(listed.code, 0) << listed.err;
    std::set<std::string> paths;
    const json doc = json::parse(listed.out);
    for (const auto &chip : doc["chips"])
        paths.insert(chip["path"].get<std::string>());
    EXPECT_EQ(paths, (std::set<std::string>{"1-1", "1-9.3"})) << listed.out;

    // A serial number that fits two chips is refused as a usage error instead of picking one, and
    // the message points to the option that can tell them apart.
    const auto ambiguous = run({"gpio", "get", "--serial", "SAME"});
    EXPECT_EQ(ambiguous.code, zqtools::exit_usage);
    EXPECT_NE(ambiguous.err.find("--path"), std::string::npos) << ambiguous.err;

    // Setting a level makes the pin an output, so the direction bit shows which chip was reached.
    // Pin 0 is used for one chip and pin 1 for the other, so a command that lands on the wrong
    // twin sets a bit that the checks expect to be clear.
    ASSERT_EQ(run({"gpio", "set", "--path", "1-9.3", "0=1"}).code, 0);
    EXPECT_EQ(b->gpio_directions() & 1, 1);
    EXPECT_EQ(a->gpio_directions() & 1, 0);
    ASSERT_EQ(run({"gpio", "set", "--path", "1-1", "1=1"}).code, 0);
    EXPECT_EQ(a->gpio_directions() & 2, 2);
    EXPECT_EQ(b->gpio_directions() & 2, 0);

    // The hub case does not use port 4 and neither does the other chip, so the path is well formed
    // but empty.
    const auto missing = run({"info", "--path", "1-4"});
    EXPECT_EQ(missing.code, zqtools::exit_no_device);
    EXPECT_NE(missing.err.find("no chip at USB path 1-4"), std::string::npos) << missing.err;
}

// Chips that share their ids and serial number are told apart by the library's list order,
// which puts the bus first: a chip at 1-2 comes before one at 2-1, though its port and address
// are the higher ones.
TEST_F(ToolCommands, PathsOfTwinChipsOnTwoBusesFollowTheListOrder) {
    auto on_bus_1 = zqtest::chip_at_port(2);
    on_bus_1.serial = "SAME";
    auto on_bus_2 = zqtest::chip_at_port(1);
    on_bus_2.bus = 2;
    on_bus_2.serial = "SAME";
    auto a = chip_with_record(on_bus_1);
    auto b = chip_with_record(on_bus_2);

    const auto listed = run({"list", "--json"});
    ASSERT_EQ(listed.code, 0) << listed.err;
    const json doc = json::parse(listed.out);
    ASSERT_EQ(doc["chips"].size(), 2u) << listed.out;
    EXPECT_EQ(doc["chips"][0]["path"], "1-2") << listed.out;
    EXPECT_EQ(doc["chips"][1]["path"], "2-1") << listed.out;

    // The listing could show the right paths and still open the wrong twin, so a pin is set
    // through the path and looked up on both chips.
    ASSERT_EQ(run({"gpio", "set", "--path", "2-1", "0=1"}).code, 0);
    EXPECT_EQ(b->gpio_directions() & 1, 1);
    EXPECT_EQ(a->gpio_directions() & 1, 0);
}

TEST_F(ToolCommands, GpioSetDrivesLevelsDirectionsAndPulls) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    // Drives pin 1 high from outside, which is what the tool should read once that pin is an
    // input.
    chip->set_external_levels(0b010);
    const auto result = run({"gpio", "set", "0=high", "1=in", "2=low", "--pull", "1=up", "--pull", "2=down"});
    ASSERT_EQ(result.code, 0) << result.err;
    // Pins 0 and 2 are outputs and pin 1 is an input. The levels are compared under the same mask
    // because the chip drives no level on pin 1.
    EXPECT_EQ(chip->gpio_directions(), 0b101);
    EXPECT_EQ(chip->gpio_levels() & 0b101, 0b001);
    // Pulls take two bits for each pin: pin 1 sits at bits 2 and 3, where up is 2, and pin 2 at
    // bits 4 and 5, where down is 0.
    EXPECT_EQ((chip->gpio_pulls() >> 2) & 3, 2);
    EXPECT_EQ((chip->gpio_pulls() >> 4) & 3, 0);
    // The report gives levels read from the chip: gpio1 is high because of the outside level, not
    // because of a word in the command.
    EXPECT_EQ(result.out, "gpio0: high\ngpio1: high\ngpio2: low\n");
    EXPECT_EQ(run({"gpio", "get", "--json"}).out, "{\"levels\":[1,1,0]}\n");
}

TEST_F(ToolCommands, MemoryWritesAreReadBackAndComparedByCrc) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    // These are the ASCII digits 1 to 9, the customary check input for CRCs, for which this CRC-16
    // gives 0x29B1.
    const auto good = run({"mem", "write", "0x2000", "--hex", "31 32 33 34 35 36 37 38 39"});
    ASSERT_EQ(good.code, 0) << good.err;
    EXPECT_NE(good.out.find("CRC-16 0x29B1 matches"), std::string::npos) << good.out;
    EXPECT_EQ(chip->peek(0x2000), '1');
    EXPECT_EQ(chip->peek(0x2008), '9');

    const auto read = run({"mem", "read", "0x2000", "9", "--expect-crc", "0x29B1"});
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_NE(read.out.find("00002000  31 32 33 34 35 36 37 38  39"), std::string::npos) << read.out;
    // The bytes are read without trouble, but a CRC other than the expected one still has to reach
    // the exit code.
    EXPECT_EQ(run({"mem", "read", "0x2000", "9", "--expect-crc", "0x1234"}).code, zqtools::exit_mismatch);

    // The value is planted in the chip, so the output shows that mem crc reports what the chip
    // holds and does not compute a sum itself.
    chip->set_crc(0xBEEF);
    const auto crc = run({"mem", "crc"});
    EXPECT_EQ(crc.code, 0) << crc.err;
    EXPECT_EQ(crc.out, "0xBEEF\n");

    // The semaphore register does not keep what is written to it: the read-back differs.
    const auto register_write = run({"mem", "write", "0x1080B", "--hex", "05"});
    EXPECT_EQ(register_write.code, zqtools::exit_mismatch) << register_write.err;
    EXPECT_NE(register_write.err.find("differs"), std::string::npos) << register_write.err;
}

// write --json and mem --json: one document each, saying what became of the record or the bytes.
TEST_F(ToolCommands, WriteAndMemoryCommandsReportAsJson) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    json doc = json::parse(run({"read"}).out);
    doc["general"]["max_power_ss"] = 7;
    // The same file serves all the writes below; how many changes are reported depends on what the
    // chip holds by then.
    const std::string file = write_file("r.json", doc.dump()).string();

    const auto planned = run({"write", "--dry-run", "--json", file});
    ASSERT_EQ(planned.code, 0) << planned.err;
    const json plan = json::parse(planned.out);
    EXPECT_EQ(plan["result"], "planned");
    EXPECT_EQ(plan["chip"]["index"], 0);
    ASSERT_EQ(plan["changes"].size(), 1u) << planned.out;
    EXPECT_EQ(plan["changes"][0]["path"], "general.max_power_ss");
    EXPECT_EQ(plan["changes"][0]["after"], 7);
    // The member is absent, not empty, when there was no read-back to find differences in.
    EXPECT_FALSE(plan.contains("read_back_differences"));
    EXPECT_FALSE(wrote_record(*chip));

    struct Case {
        std::vector<std::string> words;
        const char *result;
        size_t changes;
    };
    // The order matters: the first write changes one field, and the later two find it already in
    // place and list no change. Without the read-back the result is called written, since nothing
    // has been verified.
    const Case writes[] = {
        {{"write", "--json", file}, "verified", 1},
        {{"write", "--json", file}, "verified", 0}, // the chip holds it already
        {{"write", "--json", "--no-verify", file}, "written", 0},
    };
    for (const auto &c : writes) {
        const auto result = run(c.words);
        ASSERT_EQ(result.code, 0) << result.err;
        const json report = json::parse(result.out);
        EXPECT_EQ(report["result"], c.result) << result.out;
        EXPECT_EQ(report["changes"].size(), c.changes) << result.out;
        EXPECT_FALSE(report.contains("read_back_differences")) << result.out;
    }
    EXPECT_EQ(chip->record()[3], 7); // max_power_ss

    // Set up after the ordinary writes, whose read-back it would have spoiled.
    forget_after_writes(*chip);
    const auto differs = run({"write", "--json", file});
    EXPECT_EQ(differs.code, zqtools::exit_mismatch) << differs.err;
    const json report = json::parse(differs.out);
    EXPECT_EQ(report["result"], "differs");
    ASSERT_EQ(report["read_back_differences"].size(), 1u) << differs.out;
    EXPECT_EQ(report["read_back_differences"][0]["path"], "general.max_power_ss");
    // In this list before is what was written and after is what came back: 7 with its lowest bit
    // flipped is 6.
    EXPECT_EQ(report["read_back_differences"][0]["before"], 7);
    EXPECT_EQ(report["read_back_differences"][0]["after"], 6);
    EXPECT_NE(differs.err.find("holds a different record after writing"), std::string::npos) << differs.err;

    const auto wrote = run({"mem", "write", "0x2000", "--hex", "31 32 33 34 35 36 37 38 39", "--json"});
    ASSERT_EQ(wrote.code, 0) << wrote.err;
    // JSON numbers are decimal: 8192 is 0x2000 and 10673 is 0x29B1. Comparing parsed documents
    // leaves the order of members and the spacing free.
    EXPECT_EQ(json::parse(wrote.out), json::parse(R"({"address": 8192, "length": 9, "crc": 10673,
                              "read_back": {"crc": 10673, "matches": true, "first_difference": null}})"));
    const auto read = run({"mem", "read", "0x2000", "9", "--json"});
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(json::parse(read.out),
              json::parse(R"({"address": 8192, "length": 9, "crc": 10673, "data": "313233343536373839"})"));
    EXPECT_TRUE(read.err.empty()) << read.err; // the CRC is in the document
    const auto unchecked = run({"mem", "write", "0x2000", "--hex", "ff", "--no-verify", "--json"});
    ASSERT_EQ(unchecked.code, 0) << unchecked.err;
    // Skipping the check gives an explicit null, so a reader of the document can tell unchecked
    // from matching.
    EXPECT_TRUE(json::parse(unchecked.out)["read_back"].is_null()) << unchecked.out;
    chip->set_crc(0xBEEF);
    const auto crc = run({"mem", "crc", "--json"});
    EXPECT_EQ(crc.code, 0) << crc.err;
    // 0xBEEF as a decimal number. Here the text itself is compared, so it must be one compact
    // line.
    EXPECT_EQ(crc.out, "{\"crc\":48879}\n");
    // The semaphore register does not keep what is written to it.
    const auto semaphore = run({"mem", "write", "0x1080B", "--hex", "05", "--json"});
    EXPECT_EQ(semaphore.code, zqtools::exit_mismatch) << semaphore.err;
    const json back = json::parse(semaphore.out)["read_back"];
    EXPECT_EQ(back["matches"], false) << semaphore.out;
    // The position is given as an address in the chip, not as an offset into the written bytes,
    // which would be 0 here.
    EXPECT_EQ(back["first_difference"], 0x1080B) << semaphore.out;
}

// Errors name the library's status and say what to do.
TEST_F(ToolCommands, ErrorsNameTheStatusAndWhatToDo) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    // Matches vendor requests from the device with number 1, the ones that read the record.
    chip->add_control_fault(
        {[](const vchip::setup_packet &s) { return s.request_type == 0xC0 && s.request == 1; },
         vchip::fault::io_error, 0, -1});
    const auto io = run({"read"});
    EXPECT_EQ(io.code, zqtools::exit_device_error);
    EXPECT_NE(
        io.err.find("ZQ_IO_FAILED: a USB request to the chip or a transfer with it failed; check the cable"),
        std::string::npos)
        << io.err;
    // Without this the next command would still be subject to the read fault, and the two causes
    // could not be told apart.
    chip->clear_faults();

    chip->refuse_claims(2); // the vendor interface
    const auto open = run({"info"});
    EXPECT_EQ(open.code, zqtools::exit_device_error);
    EXPECT_NE(open.err.find("ZQ_OPEN_FAILED: "), std::string::npos) << open.err;
    EXPECT_NE(open.err.find("another program"), std::string::npos) << open.err;

    // Indexes count from zero, so with one chip plugged in, 1 is the first that is out of range.
    const auto index = run({"info", "--index", "1"});
    EXPECT_EQ(index.code, zqtools::exit_no_device);
    EXPECT_NE(index.err.find("no chip at index 1: 1 chip found (index 0)"), std::string::npos) << index.err;
}

// Commands that need a chip fail with the same code and message when the bus is empty, whether
// they read once or move data.
TEST_F(ToolCommands, NoChipIsExitCodeThree) {
    const std::vector<std::vector<std::string>> commands = {{"read"},
                                                            {"info"},
                                                            {"gpio", "get"},
                                                            {"loopback", "--timeout", "0.1"},
                                                            {"stream", "--timeout", "0.1"}};
    for (const auto &words : commands) {
        const auto result = run(words);
        EXPECT_EQ(result.code, zqtools::exit_no_device) << words[0];
        EXPECT_NE(result.err.find("no ZQ312 chip found"), std::string::npos)
            << words[0] << ": " << result.err;
    }
    // An empty bus is a valid answer for a listing: exit code 0 and an empty array.
    const auto listed = run({"list", "--json"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(json::parse(listed.out)["chips"].size(), 0u);
}

// Ctrl-C ends an open-ended stream normally and interrupts one of a given size; both tell how
// many bytes moved.
TEST_F(ToolCommands, StreamStopsOnInterruptionWithASummary) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    // The source fills whatever length is asked for, so the stream does not run dry and the
    // interruption is what ends it. In 0x85 the top bit marks the direction towards the host, on
    // endpoint 5.
    chip->set_in_source(0x85, [](size_t max_length) { return std::vector<uint8_t>(max_length, 0x5A); });
    for (const bool sized : {false, true}) {
        // The request from the first round is still set and would stop the second stream at once.
        zqtools::clear_interruption();
        const fs::path target = dir / (sized ? "sized.bin" : "open.bin");
        std::vector<std::string> words{"stream", "-o", target.string()};
        if (sized)
            words.insert(words.end(), {"--bytes", "1000000000000"});
        auto streaming = std::async(std::launch::async, [&] { return run(words, sized ? "sized" : "open"); });
        // Waits for bytes in the file so that the interruption meets a stream that is under way
        // and the summary has something to count.
        ASSERT_TRUE(zqtest::eventually([&] { return fs::exists(target) && fs::file_size(target) > 0; },
                                       std::chrono::seconds(30)));
        // Sets the flag from this thread, in place of a real signal; the command sees it because
        // it runs in the same process.
        zqtools::request_interruption();
        ASSERT_EQ(streaming.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const auto result = streaming.get();
        // An open-ended stream has no goal to miss, so stopping it is a success. The sized one was
        // told to fetch 10 to the 12th bytes and falls short.
        EXPECT_EQ(result.code, sized ? zqtools::exit_interrupted : 0) << result.err;
        // The count in the summary must equal the size of the file, so bytes received but not
        // saved would show up here.
        const std::string summary = "stream: " + std::to_string(fs::file_size(target)) + " bytes";
        EXPECT_NE(result.err.find(summary), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("stopped by Ctrl-C"), std::string::npos) << result.err;
    }
}

TEST_F(ToolCommands, StreamEndsWhenNoMoreDataArrives) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    // The chip has nothing to send. Silence before the first byte is an error, and the time-out is
    // kept short because the test has to sit through it.
    const auto nothing = run({"stream", "--timeout", "0.2", "-o", (dir / "none.bin").string()});
    EXPECT_EQ(nothing.code, zqtools::exit_device_error);
    EXPECT_NE(
        nothing.err.find("ZQ_TIMED_OUT: the chip did not answer, or no data moved, within the time-out"),
        std::string::npos)
        << nothing.err;

    // Two blocks of 5000 and 3000 bytes are queued before the run and must both arrive, 8000 in
    // total. After them the same time-out counts as the normal end of the data.
    chip->queue_in(0x85, std::vector<uint8_t>(5000, 1));
    chip->queue_in(0x85, std::vector<uint8_t>(3000, 2));
    const auto some = run({"stream", "--timeout", "0.2", "-o", (dir / "some.bin").string()});
    EXPECT_EQ(some.code, 0) << some.err;
    EXPECT_EQ(fs::file_size(dir / "some.bin"), 8000u);
    EXPECT_NE(some.err.find("stream: 8000 bytes"), std::string::npos) << some.err;
    EXPECT_NE(some.err.find("no more data"), std::string::npos) << some.err;
}

TEST_F(ToolCommands, LoopbackFindsDataThatComesBackChanged) {
    auto chip = chip_with_record(zqtest::chip_at_port(1));
    // The callback is stored in the chip itself; holding the shared pointer there would make the
    // chip keep itself alive.
    auto *raw = chip.get();
    // What arrives on endpoint 0x05 is queued for 0x85 with one bit of byte 100 flipped. The copy
    // is needed because the data comes in as const.
    chip->set_out_sink(0x05, [raw](const std::vector<uint8_t> &data) {
        std::vector<uint8_t> changed = data;
        if (changed.size() > 100)
            changed[100] ^= 0x01;
        raw->queue_in(0x85, changed);
        return vchip::reply{};
    });
    // The first block already comes back changed, so the position reported is its byte 100,
    // counted from the start of the data, and the run stops before the whole MiB is through.
    const auto result = run({"loopback", "--mib", "1", "--timeout", "5"});
    EXPECT_EQ(result.code, zqtools::exit_mismatch) << result.err;
    EXPECT_NE(result.err.find("differs from what was sent at byte 100"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("loopback: stopped after"), std::string::npos) << result.err;
}

// An open at a path takes the caller's listing of the bus; chips that came or went since then
// move the others in the library's list, and the open still reaches the chip at that path (or
// says it left).  Chips that share their serial number are told apart by place as well.
TEST_F(ToolCommands, OpeningAtAPathReachesThatChipWhateverChangedSinceTheListing) {
    // What happens on the bus between taking the listing and opening the chip.
    enum class change { none, chip_before_plugged, chip_before_unplugged, wanted_unplugged };
    const struct {
        const char *what;
        change after_listing;
        bool twins; // every chip has the serial number "SAME"
    } cases[] = {
        {"nothing changed", change::none, false},
        {"a chip plugged in before it", change::chip_before_plugged, false},
        {"the chip before it unplugged", change::chip_before_unplugged, false},
        {"twins, nothing changed", change::none, true},
        {"twins, a twin plugged in before it", change::chip_before_plugged, true},
        {"it was unplugged", change::wanted_unplugged, false},
    };
    // Bus 1, port 4, which is written 1-4.
    const zqtools::usb_path wanted_path{1, {4}};
    int next_address = 10; // as a bus does, a chip plugged in again gets an address of its own
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto spec_of = [&](uint8_t port) {
            auto spec = zqtest::chip_at_port(port);
            spec.address = next_address++;
            if (c.twins)
                spec.serial = "SAME";
            return spec;
        };
        // Ports 2 and 4 leave port 1 free for a chip that comes in ahead of both.
        auto before = chip_with_record(spec_of(2));
        auto wanted = chip_with_record(spec_of(4));
        std::vector<zqtools::listed_chip> listing;
        // From here on the listing is deliberately left as it is, while the bus may change under
        // it.
        ASSERT_TRUE(zqtools::list_chips(&listing, nullptr));
        ASSERT_EQ(listing.size(), 2u);
        std::shared_ptr<vchip::virtual_chip> added;
        // The wanted chip starts at index 1. A newcomer at port 1 pushes it to 2, and unplugging
        // the chip at port 2 moves it to 0, so an open that trusted the old index would reach the
        // wrong chip or none.
        if (c.after_listing == change::chip_before_plugged)
            added = chip_with_record(spec_of(1));
        else if (c.after_listing == change::chip_before_unplugged)
            bus->unplug(before);
        else if (c.after_listing == change::wanted_unplugged)
            bus->unplug(wanted);

        ZQ_STATUS status = ZQ_SUCCESS;
        std::string why;
        const auto opened = zqtools::open_chip_at(wanted_path, &listing, &status, &why);
        if (c.after_listing == change::wanted_unplugged) {
            // With its chip gone, the path must not fall back to the one still plugged in.
            EXPECT_EQ(opened, nullptr);
            EXPECT_EQ(status, ZQ_DEVICE_GONE) << why;
        } else {
            ASSERT_NE(opened, nullptr) << why;
            EXPECT_EQ(opened->chip().path, wanted_path);
            // The handle reaches the chip at 1-4 and no other.
            for (const auto &chip : {before, wanted, added})
                if (chip)
                    chip->clear_requests();
            // The logs were cleared after the open, so what they hold now comes from this one read
            // through the handle. With twins, this tells the chips apart where the serial number
            // cannot.
            std::vector<uint8_t> record(ZQ_CONFIG_RECORD_SIZE);
            ASSERT_EQ(ZQ_GetChipConfiguration(opened->handle(), record.data()), ZQ_SUCCESS);
            EXPECT_FALSE(wanted->requests().empty());
            EXPECT_TRUE(before->requests().empty());
            // Null except in the cases that plug a third chip in.
            if (added) {
                EXPECT_TRUE(added->requests().empty());
            }
        }
        // The next case counts on an empty bus: its listing must hold exactly two chips.
        bus->unplug_all();
    }
}

// A chip that does not keep what it was given fails the read-back with exit code 5; the chip
// before it is programmed all the same.
TEST_F(ToolCommands, ProvisionFindsARecordThatDoesNotReadBackAsWritten) {
    chip_with_record(zqtest::chip_at_port(1));
    auto forgetful = chip_with_record(zqtest::chip_at_port(2));
    forget_after_writes(*forgetful);
    // Read before anything has been written, so the chip that forgets has not yet spoiled its
    // record, and the board file is a sound one.
    const auto board = write_file("board.json", run({"read"}).out);
    const auto result = run({"provision", board.string(), "--serial-start", "SN0100", "--json"});
    EXPECT_EQ(result.code, zqtools::exit_mismatch) << result.err;
    const json doc = json::parse(result.out);
    ASSERT_EQ(doc["chips"].size(), 2u) << result.out;
    EXPECT_EQ(doc["chips"][0]["result"], "programmed");
    // The failure concerns the second chip alone: the first keeps its result, and the exit code of
    // the whole run takes the failure over.
    EXPECT_EQ(doc["chips"][1]["result"], "failed");
    EXPECT_EQ(doc["chips"][1]["status"], "RECORD_DIFFERS");
    // The document repeats the exit code of the process, so the two have to agree.
    EXPECT_EQ(doc["exit_status"], zqtools::exit_mismatch);
    EXPECT_NE(result.err.find("1-2: the record read back differs"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("general.max_power_ss"), std::string::npos) << result.err;
}

} // namespace
