// SPDX-License-Identifier: MIT
#include "tools/command_line.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <set>

#include "tools/argument_values.h"
#include "tools/camera_options.h"
#include "tools/exit_codes.h"
#include "tools/help_pages.h"
#include "tools/number_parsing.h"
#include "tools/serial_numbering.h"
#include "tools/version_text.h"
#include "tools/word_suggestion.h"

namespace zqtools {
namespace {

// Turns the program's arguments into either a filled invocation or a finished result with text to
// print and an exit code. The parser object declares the CLI11 command tree, whose options write
// their text into one shared raw_values while checks refuse bad values. parse_command_line answers
// requests for help or the version and parse errors first, then converts the stored text. That
// conversion runs the same parsers again and dereferences their results untested, so an option
// converted there must keep its check. Rules that join several options are tested during the
// conversion.
constexpr uint32_t max_timeout_ms = 3600u * 1000u;              // an hour
// The product is 2,592,000,000, which fits in 32 unsigned bits but not in a signed int; the u
// suffixes keep the multiplication unsigned. A limit of 50 days would be 4,320,000,000 and wrap.
constexpr uint32_t max_duration_ms = 30u * 24u * 3600u * 1000u; // 30 days
constexpr uint64_t max_stream_bytes = uint64_t{1} << 50;        // 1 PiB
constexpr uint64_t max_loopback_mib = uint64_t{1} << 20;        // 1 TiB

// A CLI11 check from one of our parsers: empty text for a good value, the reason otherwise.
// CLI11 puts the option's name in front of the reason.
CLI::Validator check(std::function<std::string(const std::string &)> test) {
    // The test is captured by value because the option keeps the validator long after check()
    // returns. CLI11 passes a reference that a validator may change; these tests take the text as
    // const, so it is stored as typed.
    return CLI::Validator([test](std::string &text) { return test(text); }, "");
}

// The parsed number is dropped here, and number() parses the text again later. Since an empty
// string means a good value, a parser used in a check must fill error whenever it fails; otherwise
// the bad value would pass.
CLI::Validator unsigned_in(uint64_t min, uint64_t max) {
    return check([min, max](const std::string &text) {
        std::string error;
        return parse_unsigned(text, min, max, &error) ? std::string() : error;
    });
}

// The text is in seconds but the bounds are in milliseconds: max_timeout_ms, 3600000, lets at most
// 3600 seconds through, and a minimum of 1 refuses zero.
CLI::Validator seconds_in(uint32_t min_ms, uint32_t max_ms) {
    return check([min_ms, max_ms](const std::string &text) {
        std::string error;
        return parse_seconds(text, min_ms, max_ms, &error) ? std::string() : error;
    });
}

// A file name: never empty ("-" names standard input or output).
CLI::Validator file_name() {
    return check([](const std::string &text) {
        return text.empty() ? std::string("a file name is required ('-' for standard input or output)")
                            : std::string();
    });
}

// Converts text that an unsigned_in check has accepted, so the option's own limits need not be
// repeated. Unchecked or empty text would dereference an empty optional; for an option that may be
// absent, callers test for empty text first.
uint64_t number(const std::string &text) {
    std::string error;
    return *parse_unsigned(text, 0, UINT64_MAX, &error); // checked during parsing
}

// The counterpart of number() for text that a seconds_in check has accepted: "2" becomes 2000. The
// range is the widest the return type holds, so both time limits above lie inside it.
uint32_t milliseconds(const std::string &text) {
    std::string error;
    return *parse_seconds(text, 0, UINT32_MAX, &error);
}

// Makes a check from a parser that returns an optional value and writes its reason to a string.
// The value itself is thrown away, so parse_command_line runs the same parser again to get it.
template <typename T>
CLI::Validator parsed_by(std::optional<T> (*parse)(const std::string &, std::string *)) {
    return check([parse](const std::string &text) {
        std::string error;
        return parse(text, &error) ? std::string() : error;
    });
}

// Everything the parser fills before it is checked and turned into an invocation.
struct raw_values {
    // Values stay text until parsing has succeeded, and an empty string means that the option was
    // not given. Several commands bind the same field, such as input for write, mem write and
    // provision. They cannot mix, because one parse accepts a single leaf command.
    std::string index, serial, path;
    std::string output, format, input, first, second;
    std::vector<std::string> gpio, pulls;
    std::string address, length, expect_crc, hex;
    std::string mebibytes, bytes, timeout, duration, count;
    std::vector<std::string> indexes, serials, paths; // provision: repeatable selections
    // An empty wait has two meanings, --wait without a count and no --wait, so parse_command_line
    // asks the option itself whether it was used.
    std::string serial_start, log, wait, csv, station;
    // check_boards holds provision's --verify. It is not the opposite of no_verify, which write
    // and mem write use to skip reading back.
    bool check_boards = false, renumber = false;
    camera_values camera;
    bool help_all = false, debug = false, json = false, records = false, dry_run = false, no_verify = false,
         progress = false, no_notifications = false;
};

// The CLI11 command tree together with the values it fills. The options hold references to the
// fields of v, so the object must stay where it was built while it parses; parse_command_line
// keeps it as a local variable.
struct parser {
    CLI::App app{"", "zq312ctl"};
    raw_values v;
    // The leaf commands by their full name ("gpio set").
    std::vector<std::pair<std::string, CLI::App *>> commands;
    CLI::App *help = nullptr;
    CLI::Option *wait = nullptr; // provision --wait, whose count is optional

    void add_chip_options(CLI::App *sub) {
        auto *index =
            sub->add_option("--index", v.index, "the chip at this position of 'zq312ctl list' (default 0)")
                ->type_name("N")
                ->check(unsigned_in(0, 127));
        auto *serial = sub->add_option("--serial", v.serial, "the chip with this serial number")
                           ->type_name("TEXT")
                           ->check(check(serial_problem));
        auto *path = sub->add_option("--path", v.path, "the chip at this USB port path, such as 1-2.3")
                         ->type_name("BUS-PORT")
                         ->check(check([](const std::string &text) {
                             std::string error;
                             return parse_usb_path(text, &error) ? std::string() : error;
                         }));
        // CLI11 records an exclusion on both options, so these three calls cover the three pairs.
        // At most one of the fields is therefore set after a successful parse.
        index->excludes(serial)->excludes(path);
        serial->excludes(path);
    }

    void add_fifo_options(CLI::App *sub, const char *timeout_help) {
        sub->add_option("--timeout", v.timeout, timeout_help)
            ->type_name("SECONDS")
            ->check(seconds_in(1, max_timeout_ms));
        sub->add_flag("--progress", v.progress,
                      "show progress on standard error even when it is not a terminal (one line a second)");
    }

    // A command with a one-line description for the list of commands and, optionally, details
    // for its own help.
    CLI::App *command(CLI::App *parent, const std::string &name, const std::string &description,
                      const std::string &details = "") {
        // The full name is the key parse_command_line compares with, so "set" under gpio is stored
        // as "gpio set" and a top-level command as its bare name. Only the direct parent's name is
        // put in front; a third level would lose its first word.
        CLI::App *sub = parent->add_subcommand(name, description);
        sub->group("Commands");
        sub->footer(details);
        const std::string full = parent == &app ? name : parent->get_name() + " " + name;
        commands.emplace_back(full, sub);
        return sub;
    }

    // Declares the tree in an order that matters. A CLI11 subcommand copies settings such as
    // fallthrough from its parent when it is added, so app is configured first. The loop over
    // commands near the end needs every command to be registered already.
    parser() {
        app.description(
            "Command-line access to ZQ312 USB 3 bridge chips: list them, show, save, compare and write\n"
            "their configuration record, drive their GPIO pins, read and write chip memory, move data\n"
            "through the FIFO channel, watch chips come and go, and program batches of boards with\n"
            "serial numbers of their own.");
        app.fallthrough();            // global options (--debug) may follow the command
        // The minimum of 0 lets a call with only --help-all, or with nothing, get through the
        // parse; parse_command_line then answers it or reports the absent command in its own
        // words.
        app.require_subcommand(0, 1); // one command; words after it are never taken for a second one
        app.get_formatter()->column_width(34);
        app.get_formatter()->label("SUBCOMMAND", "COMMAND");
        // An ordinary flag rather than CLI11's own help-all flag, so meeting it does not stop the
        // parse; parse_command_line looks at it afterwards.
        app.add_flag("--help-all", v.help_all,
                     "print the help of every command (the text of the manual page)");
        app.set_version_flag("-V,--version", version_text,
                             "print the versions of zq312ctl, the zq312 library and libusb");
        app.add_flag("--debug", v.debug,
                     "print the zq312 library's log (errors, warnings, traces) on standard error");

        auto *list =
            command(&app, "list", "List the chips: position, USB path, ids, serial number, product, speed");
        list->add_flag("--json", v.json, "print one JSON document (see the zq312ctl-list schema)");
        list->add_flag("--records", v.records, "also read and show each chip's configuration record");

        auto *info =
            command(&app, "info",
                    "Show one chip: USB descriptors, speed, firmware version, configuration record summary");
        add_chip_options(info);
        info->add_flag("--json", v.json, "print one JSON document (see the zq312ctl-info schema)");

        auto *read =
            command(&app, "read", "Read the chip's configuration record: JSON on standard output, or a file");
        add_chip_options(read);
        read->add_option("-o,--output", v.output, "save to FILE ('-': standard output) instead of printing")
            ->check(file_name())
            ->type_name("FILE");
        read->add_option("--format", v.format,
                         "json or raw (exactly record_length bytes); default: json, or for --output a name "
                         "ending in .json gives json and any other name raw")
            ->type_name("FORMAT")
            ->check(check([](const std::string &text) {
                return text == "json" || text == "raw" ? std::string()
                                                       : "'" + text + "' is neither json nor raw";
            }));

        auto *write =
            command(&app, "write", "Write a configuration record to the chip, read it back and compare",
                    "FILE's format is decided by its content: a JSON object as 'zq312ctl read' prints it,\n"
                    "or a raw record (its first little-endian word, 4064 or 2768, is its length and the\n"
                    "file holds exactly that many bytes).  Anything else is refused before the chip is\n"
                    "touched (exit status 4).  The fields that change are listed; after writing, the\n"
                    "record is read back and compared (exit status 5 when it differs).");
        add_chip_options(write);
        write->add_option("FILE", v.input, "the record ('-': standard input)")
            ->required()
            ->check(file_name());
        write->add_flag("--dry-run", v.dry_run, "only show which fields would change; do not write");
        write->add_flag("--no-verify", v.no_verify, "do not read the record back after writing");
        write->add_flag("--json", v.json, "print one JSON document (see the zq312ctl-write schema)");

        auto *diff =
            command(&app, "diff", "Compare two records (files or chips) field by field",
                    "A and B are files (JSON or raw, '-': standard input) or chips: 'chip' (the one\n"
                    "--index, --serial or --path selects), chip:index=N, chip:serial=TEXT or\n"
                    "chip:path=BUS-PORT.  Each differing field is shown with both values.  Exit status\n"
                    "0 when the records are equal, 5 when they differ.");
        add_chip_options(diff);
        diff->add_option("A", v.first, "the first record")->required()->check(check(record_source_problem));
        diff->add_option("B", v.second, "the second record")->required()->check(check(record_source_problem));
        diff->add_flag("--json", v.json, "print one JSON document (see the zq312ctl-diff schema)");

        // gpio only groups its subcommands. It is added straight to app instead of through
        // command(), so it is not in commands and selected() never returns it. The same goes for
        // mem.
        auto *gpio =
            app.add_subcommand("gpio", "Read or drive the chip's three GPIO pins")->group("Commands");
        gpio->require_subcommand(1);
        auto *gpio_get = command(gpio, "get", "Print the level of each GPIO pin");
        add_chip_options(gpio_get);
        gpio_get->add_flag("--json", v.json, "print one JSON document (see the zq312ctl-gpio schema)");
        auto *gpio_set =
            command(gpio, "set", "Drive GPIO pins, or make them inputs",
                    "PIN is 0, 1 or 2.  PIN=0 or PIN=low, PIN=1 or PIN=high make the pin an output at\n"
                    "that level; PIN=in makes it an input.  The levels are read back and printed.");
        add_chip_options(gpio_set);
        // A vector, so one call can change several pins: "0=high 2=in" gives two entries. The
        // check sees one word at a time and cannot notice a pin named twice; parse_command_line
        // does that.
        gpio_set->add_option("PIN=VALUE", v.gpio, "pins to change")
            ->required()
            ->check(parsed_by<gpio_setting>(parse_gpio_setting));
        // A vector option would normally go on taking the words behind it. Limited to one word per
        // use, --pull leaves the 1=high of "--pull 0=up 1=high" to PIN=VALUE, while take_all keeps
        // the values of repeated uses.
        gpio_set->add_option("--pull", v.pulls, "set a pin's pull resistor: up, down or off (repeatable)")
            ->type_name("PIN=PULL")
            ->expected(1)
            ->allow_extra_args(false)
            ->take_all()
            ->check(parsed_by<gpio_pull>(parse_gpio_pull));

        auto *mem =
            app.add_subcommand("mem", "Read and write the chip's memory window, and read its CRC register")
                ->group("Commands");
        mem->require_subcommand(1);
        auto *mem_read =
            command(mem, "read", "Read chip memory: a hex dump, or raw bytes with --output",
                    "Reads LENGTH bytes (1 to 65535) from chip address ADDRESS.  The CRC-16/CCITT-FALSE\n"
                    "of the data goes to standard error (with --json, into the document); --expect-crc\n"
                    "checks it.");
        add_chip_options(mem_read);
        mem_read->add_option("ADDRESS", v.address, "chip address (0 to 0xFFFFFFFF)")
            ->required()
            ->check(unsigned_in(0, UINT32_MAX));
        // Each value is checked alone here. Whether the range runs past the 32-bit address space
        // depends on both, so that is tested in parse_command_line.
        mem_read->add_option("LENGTH", v.length, "number of bytes")->required()->check(unsigned_in(1, 65535));
        auto *mem_output =
            mem_read->add_option("-o,--output", v.output, "save the raw bytes to FILE ('-': standard output)")
                ->check(file_name())
                ->type_name("FILE");
        mem_read->add_flag("--json", v.json, "print one JSON document (see the zq312ctl-mem-read schema)")
            ->excludes(mem_output);
        // The limit of 0xFFFF is what makes the later cast to uint16_t lossless.
        mem_read
            ->add_option("--expect-crc", v.expect_crc,
                         "fail (exit status 5) unless the data's CRC-16/CCITT-FALSE is this value")
            ->type_name("CRC")
            ->check(unsigned_in(0, 0xFFFF));
        auto *mem_write =
            command(mem, "write", "Write chip memory, read it back and compare its CRC-16",
                    "Writes the bytes of FILE ('-': standard input) or of --hex to chip address\n"
                    "ADDRESS, reads them back and compares their CRC-16/CCITT-FALSE (exit status 5\n"
                    "when they differ).  Registers whose reading has an effect (such as the CRC\n"
                    "semaphore at 0x1080B) want --no-verify.");
        add_chip_options(mem_write);
        mem_write->add_option("ADDRESS", v.address, "chip address (0 to 0xFFFFFFFF)")
            ->required()
            ->check(unsigned_in(0, UINT32_MAX));
        // Not marked required, because --hex can take its place. The exclusion below refuses both
        // at once; that neither was given is caught in parse_command_line.
        auto *mem_file =
            mem_write->add_option("FILE", v.input, "the bytes to write (1 to 65535)")->check(file_name());
        auto *mem_hex =
            mem_write->add_option("--hex", v.hex, "the bytes to write as hex pairs: \"de ad be ef\"")
                ->type_name("BYTES")
                ->check(check([](const std::string &text) {
                    std::string error;
                    return parse_hex_bytes(text, &error) ? std::string() : error;
                }));
        mem_file->excludes(mem_hex);
        mem_write->add_flag("--no-verify", v.no_verify, "do not read the bytes back");
        mem_write->add_flag("--json", v.json, "print one JSON document (see the zq312ctl-mem-write schema)");
        auto *mem_crc =
            command(mem, "crc", "Print the chip's CRC register (read under the chip's semaphore)");
        add_chip_options(mem_crc);
        mem_crc->add_flag("--json", v.json, "print one JSON document (see the zq312ctl-mem-crc schema)");

        auto *loopback =
            command(&app, "loopback", "Send data through the FIFO channel and check what comes back",
                    "Writes pseudo-random data to the FIFO channel and reads it back (the far side of\n"
                    "the FIFO loops it back); every byte is checked (exit status 5 when one differs)\n"
                    "and the rate is printed.  The data is made before the clock starts; the pipes\n"
                    "have 32 buffers of 1 MiB a direction.  Ctrl-C stops it with a summary (exit\n"
                    "status 130).");
        add_chip_options(loopback);
        loopback->add_option("--mib", v.mebibytes, "how much data, in MiB (1 to 1048576, default 64)")
            ->type_name("N")
            ->check(unsigned_in(1, max_loopback_mib));
        add_fifo_options(loopback, "give up when no data moves for this long (default 5)");

        auto *stream =
            command(&app, "stream", "Read the FIFO channel into a file or standard output",
                    "A summary of the bytes moved goes to standard error.  Without --bytes the stream\n"
                    "ends when no more data arrives within the time-out, or with Ctrl-C (exit status 0),\n"
                    "but a stream in which no data arrived at all is a time-out (exit status 1); with\n"
                    "--bytes, Ctrl-C interrupts it (exit status 130) and a time-out is an error.");
        add_chip_options(stream);
        stream
            ->add_option("--bytes", v.bytes,
                         "stop after N bytes (default: when no data arrives within the time-out)")
            ->type_name("N")
            ->check(unsigned_in(1, max_stream_bytes));
        stream->add_option("-o,--output", v.output, "write to FILE instead of standard output")
            ->check(file_name())
            ->type_name("FILE");
        add_fifo_options(stream,
                         "the longest wait for data (default 5); without --bytes the stream ends there");

        auto *watch =
            command(&app, "watch", "Print chips arriving and leaving, and their notifications",
                    "Events are printed as they happen, one line (or one JSON object) each; chips\n"
                    "already present come first, as arriving.  Watching ends with Ctrl-C, --duration or\n"
                    "--count (exit status 0).");
        watch->add_flag("--json", v.json, "one JSON object a line (see the zq312ctl-watch schema)");
        watch->add_option("--duration", v.duration, "stop after this long")
            ->type_name("SECONDS")
            ->check(seconds_in(1, max_duration_ms));
        watch->add_option("--count", v.count, "stop after N events")
            ->type_name("N")
            ->check(unsigned_in(1, 1000000000));
        watch->add_flag("--no-notifications", v.no_notifications,
                        "only follow arrivals and departures; do not open the chips (which would keep other "
                        "programs from opening them while watch runs)");

        auto *provision = command(
            &app, "provision", "Program a batch of boards: one record, each board its own serial number",
            "Writes the record of TEMPLATE (JSON or raw, '-': standard input) to every chip, or to\n"
            "the chips that --index, --serial and --path choose (each may be repeated), each with a\n"
            "serial number of its own: the trailing digits of --serial-start count up with their\n"
            "width kept (SN0099, SN0100, ...).  Chips are taken in the order of their USB paths, so\n"
            "a fixture always gives the same numbers.  Nothing is touched when the start does not\n"
            "end in digits or does not fit a serial number (31 characters), or TEMPLATE is not a\n"
            "record.\n"
            "\n"
            "A number is never given twice.  The record of every ZQ312 on the bus is read first\n"
            "(chosen or not), and the ledger, --log FILE, records each number given.  Share one\n"
            "ledger between every run and every station of a line: it is locked while a board is\n"
            "decided, written and recorded, and a number is recorded as reserved before the\n"
            "record goes out, so neither two processes nor a run killed halfway give one twice.\n"
            "The ledger must be a regular file (it is created when missing), never a FIFO or a\n"
            "device; each line names the template's SHA-256, the station (--station, default the\n"
            "host name) and the tool's version.  Without --log, numbers are checked only against\n"
            "the boards on the bus, and the summary says so.\n"
            "\n"
            "A board is skipped only when its whole record is the template with a number of the\n"
            "batch (the start's prefix and width, a number from the start on) and the ledger does\n"
            "not record that number's write as unverified.  Otherwise a board holding a number of\n"
            "the batch is written again and keeps its number (repaired).  A board numbered in\n"
            "another series (the batch's prefix and width below the start, or a number the\n"
            "ledger records) is left alone (kept) unless --renumber.  Other boards get the next\n"
            "free number.  Each write is read back and compared; a line shows the board's path,\n"
            "old and new serial number, result (programmed, repaired, skipped, kept, planned,\n"
            "failed) and status, and a board that fails does not stop the others.  --csv FILE\n"
            "writes the same lines for a label printer, with the time and the template's SHA-256.\n"
            "--dry-run reads the boards and shows the plan; it writes nothing, not even to the\n"
            "ledger.  --verify reads every chosen board and compares it with the template (serial\n"
            "number apart) and its number with the batch, the other boards and the ledger; it\n"
            "writes nothing and ends with 5 on any difference.\n"
            "\n"
            "With --wait, each board is programmed as it is plugged in (those plugged in already\n"
            "first), until N are programmed, or until Ctrl-C without N; with --json the lines go\n"
            "to standard error as they happen and the report to standard output at the end.\n"
            "\n"
            "Exit status 0 when every chip was programmed, repaired, skipped or verified, 3 when no\n"
            "chip matches; otherwise that of the first chip that failed, after the others were\n"
            "done: 1 a request failed or the chip left the bus, 2 the batch's numbers are used\n"
            "up, 4 the ledger is no ledger, 5 a record differs (read back, or --verify) or a board\n"
            "was kept, 6 the ledger or the CSV file cannot be written (the batch stops there).\n"
            "Ctrl-C stops at once, between two boards or while waiting for the ledger, with a\n"
            "summary (exit status 130; with --wait and no N, Ctrl-C is the normal end).");
        provision->add_option("TEMPLATE", v.input, "the record to write")->required()->check(file_name());
        provision
            ->add_option("--serial-start", v.serial_start,
                         "the first serial number of the batch, ending in the digits that count up")
            ->type_name("SERIAL")
            ->required()
            ->check(check([](const std::string &text) {
                std::string error;
                return serial_batch::parse(text, &error) ? std::string() : error;
            }));
        // add_chip_options is not used, because here selections add up instead of excluding each
        // other: "--index 0 --index 2 --path 1-4" makes three. One word per use, as for --pull,
        // also keeps "--index 0 board.json" from taking the template for a second position.
        provision->add_option("--index", v.indexes, "program the chip at this position of 'zq312ctl list'")
            ->type_name("N")
            ->expected(1)
            ->allow_extra_args(false)
            ->take_all()
            ->check(unsigned_in(0, 127));
        provision->add_option("--serial", v.serials, "program the chips with this serial number")
            ->type_name("TEXT")
            ->expected(1)
            ->allow_extra_args(false)
            ->take_all()
            ->check(check(serial_problem));
        provision->add_option("--path", v.paths, "program the chip at this USB port path, such as 1-2.3")
            ->type_name("BUS-PORT")
            ->expected(1)
            ->allow_extra_args(false)
            ->take_all()
            ->check(check([](const std::string &text) {
                std::string error;
                return parse_usb_path(text, &error) ? std::string() : error;
            }));
        auto *dry_run =
            provision->add_flag("--dry-run", v.dry_run, "only show which serial number each chip would get");
        auto *check_boards = provision->add_flag(
            "--verify", v.check_boards,
            "write nothing: compare each board with the template (serial number apart) and the ledger");
        check_boards->excludes(dry_run);
        provision
            ->add_flag("--renumber", v.renumber,
                       "give boards numbered in another series a number of this batch (they are left "
                       "alone otherwise)")
            ->excludes(check_boards);
        provision
            ->add_option("--csv", v.csv,
                         "write a CSV line for each board to FILE for a label printer: path, old and new "
                         "serial number, result, status, time, template SHA-256")
            ->type_name("FILE")
            ->check(file_name());
        provision
            ->add_option("--station", v.station, "the station's name in the ledger (default: the host name)")
            ->type_name("NAME")
            ->check(check([](const std::string &text) {
                // An empty name is refused here, so an empty run.station can only mean that the
                // option was absent.
                return text.empty() || text.size() > 64 ? std::string("give a name of 1 to 64 characters")
                                                        : std::string();
            }));
        provision->add_flag("--json", v.json,
                            "print the report as one JSON document (see the zq312ctl-provision "
                            "schema)");
        provision
            ->add_option(
                "--log", v.log,
                "the ledger shared by every run and station: a regular file that gets a JSON line for each "
                "board (see the zq312ctl-provision-log schema), locked while a board is numbered")
            ->type_name("FILE")
            ->check(file_name());
        wait =
            provision
                ->add_option("--wait", v.wait,
                             "keep running and program each board as it is plugged in, until N are "
                             "programmed (default: until Ctrl-C)")
                ->type_name("[N]")
                ->expected(0, 1)
                ->check(check([](const std::string &text) {
                    std::string error;
                    // A bare --wait arrives as empty text and must pass. The || binds tighter than
                    // ?:, so empty text or a count from 1 to 1000000 gives the empty string, and
                    // anything else the reason.
                    return text.empty() || parse_unsigned(text, 1, 1000000, &error) ? std::string() : error;
                }));

        auto *camera = command(
            &app, "camera", "Show the chip's video: what its camera offers, a snapshot, the measured rate",
            "Finds the chip's video node through sysfs, so a chip with its configuration interface\n"
            "switched off is found too; --index counts the chips with a video node, in node order.\n"
            "Without --list, captures --frames frames (at --row, or --size and --fps, or as the\n"
            "node is set) and prints the configured and the measured frame rate and the frames\n"
            "dropped; --snapshot saves the last one as a PNG image.  Exit status 3 when no chip\n"
            "with a video node matches, 1 when the capture fails or the chip leaves the bus.");
        add_chip_options(camera);
        // Binds the camera's own options to v.camera, which camera_request_from later turns into
        // the request. --timeout is added separately below, because add_fifo_options would bring
        // --progress along.
        add_camera_options(camera, &v.camera);
        camera->add_flag("--json", v.json, "print one JSON document (see the zq312ctl-camera schema)");
        camera->add_option("--timeout", v.timeout, "the longest wait for a frame (default 5)")
            ->type_name("SECONDS")
            ->check(seconds_in(1, max_timeout_ms));

        help = app.add_subcommand("help", "Show the help of a command: zq312ctl help [COMMAND [SUBCOMMAND]]")
                   ->group("Commands");
        help->footer("");
        help->prefix_command(); // the words after 'help' name a command; they are not parsed as one
        // Undoes the fallthrough copied from app, so that what follows 'help' stays with it, to be
        // read through remaining(), instead of being offered to app.
        help->fallthrough(false);
        // Runs once the commands are all registered; one added after this loop would show a type
        // next to the names of its positional values.
        for (auto &[name, sub] : commands)
            for (CLI::Option *option : sub->get_options())
                if (option->get_positional())
                    option->type_name(""); // the help names positional values by their own name
        // Set last: subcommands take their parent's footer when they are added.
        app.footer(footer_text());
    }

    // The leaf command that was selected, with its full name.
    std::optional<std::pair<std::string, CLI::App *>> selected() const {
        // "gpio set" marks both gpio and set as parsed, but only leaves are in commands, so at
        // most one entry matches. The returned pointer belongs to app and is valid while the
        // parser lives.
        for (const auto &[name, sub] : commands)
            if (sub->parsed())
                return std::make_pair(name, sub);
        return std::nullopt;
    }
};

// Builds the result for a wrong command line: nothing to run, exit_usage and a message in
// err_text. command chooses the hint in the last line: empty text points to the general help,
// "gpio set" to 'zq312ctl help gpio set'.
command_line_result usage_error(const std::string &message, const std::string &command) {
    command_line_result result;
    result.exit_code = exit_usage;
    result.err_text = "zq312ctl: " + message + "\n" +
                      (command.empty() ? "Run 'zq312ctl --help' for the commands and their options.\n"
                                       : "Run 'zq312ctl help " + command + "' for its options.\n");
    return result;
}

// Names the command that parsing had reached when it failed. get_subcommands() without a filter
// returns the subcommands chosen in this parse, so for a bad value in "gpio set" the loop goes
// from app to gpio to set. The name is empty when no command was recognised.
std::string command_of(const parser &p) {
    std::string name;
    for (const CLI::App *sub = &p.app; sub != nullptr;) {
        const auto chosen = sub->get_subcommands();
        if (chosen.empty())
            break;
        sub = chosen.front();
        name += (name.empty() ? "" : " ") + sub->get_name();
    }
    return name;
}

// The names of a command's subcommands (of the tool's commands for the tool itself).
std::vector<std::string> subcommand_names(CLI::App &level) {
    // With a filter, get_subcommands() goes through the declared subcommands, used or not. The
    // list is empty for a command without subcommands, which is how unknown_command recognises a
    // leaf.
    std::vector<std::string> names;
    for (const CLI::App *sub : level.get_subcommands([](CLI::App *) { return true; }))
        names.push_back(sub->get_name());
    return names;
}

// "there is no command 'lst'", and when a command is close to what was typed, "; did you mean
// 'list'?".  `shown` is the mistyped name with the words before it ("gpio sett").
std::string no_such_command(const std::string &shown, const std::string &typed, CLI::App &level) {
    // shown must end in typed, since that tail is cut off by length. For "gpio sett" with "sett"
    // typed, 9 - 4 = 5 characters leave "gpio " with its space, and the suggestion reads 'gpio
    // set'.
    std::string message = "there is no command '" + shown + "'";
    if (const auto meant = closest_word(typed, subcommand_names(level))) {
        const std::string before = shown.substr(0, shown.size() - typed.size());
        message += "; did you mean '" + before + *meant + "'?";
    }
    return message;
}

// A word where a command's name belongs that names none, such as 'lst' in 'zq312ctl lst' or
// 'sett' in 'zq312ctl gpio sett': the usage error for it.
std::optional<command_line_result> unknown_command(parser &p, const std::vector<std::string> &args) {
    // Walks the raw arguments down the command tree after a failed parse, because CLI11's own
    // error carries no suggestion. nullopt means that no wrong command word was found, and the
    // caller then reports CLI11's message.
    CLI::App *level = &p.app;
    std::string shown;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &word = args[i];
        if (word.empty() || word[0] == '-')
            continue; // the tool's own options are flags: no value follows them
        CLI::App *sub = nullptr;
        for (CLI::App *candidate : level->get_subcommands([](CLI::App *) { return true; }))
            if (candidate->get_name() == word)
                sub = candidate;
        // path keeps the words before this one: for "gpio sett" it is "gpio", the command whose
        // help the message names. It is empty at the top level.
        const std::string path = shown;
        shown += (shown.empty() ? "" : " ") + word;
        if (sub == nullptr) {
            if (path.empty())
                return usage_error(no_such_command(shown, word, *level), "");
            // Written out instead of calling usage_error, whose last line speaks of a command's
            // options; here it points to the commands of the group.
            command_line_result result;
            result.exit_code = exit_usage;
            result.err_text = "zq312ctl: " + no_such_command(shown, word, *level) + "\nRun 'zq312ctl help " +
                              path + "' for its commands.\n";
            return result;
        }
        // For "write board.json", stopping here keeps the file name from being reported as an
        // unknown command.
        if (subcommand_names(*sub).empty())
            return std::nullopt; // a command that runs: the rest are its arguments
        level = sub;
    }
    return std::nullopt;
}

// Answers 'zq312ctl help ...' by following the remaining words from app downwards. With no words,
// topic stays at app and gives the general help; a word that names no subcommand of the current
// topic ends in a usage error.
command_line_result help_for(parser &p) {
    CLI::App *topic = &p.app;
    std::string prefix = "zq312ctl";
    std::string shown;
    for (const auto &word : p.help->remaining()) {
        CLI::App *sub = nullptr;
        try {
            // get_subcommand() throws for an unknown name. The exception is swallowed and sub
            // stays null, so the test below reports the word, with a suggestion if there is one.
            sub = topic->get_subcommand(word);
        } catch (const CLI::OptionNotFound &) {
        }
        if (sub == nullptr)
            return usage_error(no_such_command(shown.empty() ? word : shown + " " + word, word, *topic), "");
        // Adds the topic being left, not the new one, whose name is appended at the end. For "gpio
        // set", prefix becomes "zq312ctl gpio" and the help is made for "zq312ctl gpio set".
        if (topic != &p.app)
            prefix += " " + topic->get_name();
        topic = sub;
        shown += (shown.empty() ? "" : " ") + word;
    }
    command_line_result result;
    // The formatter directly: App::help() would show the help of the selected command, 'help'.
    result.out_text = topic->get_formatter()->make_help(
        topic, topic == &p.app ? "zq312ctl" : prefix + " " + topic->get_name(), CLI::AppFormatMode::Normal);
    return result;
}

} // namespace

// args starts with the program's name, as argv does. The result's run is filled only when a
// command is to be carried out; otherwise the texts and exit_code are the complete answer. The
// order of the steps counts: exceptions from the parse, then --help-all, then help, then the
// command.
command_line_result parse_command_line(const std::vector<std::string> &args) {
    parser p;
    // CLI11 takes words from the back of the vector, so they go in reversed. The program's name
    // comes last in that order and is left out: {"zq312ctl", "gpio", "get"} becomes {"get",
    // "gpio"}. For empty args nothing is subtracted, as there is no element to step back over.
    std::vector<std::string> reversed(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
    try {
        // CLI11 reports --help and --version by throwing, and those exceptions derive from
        // ParseError. Their handlers must stay ahead of the one for ParseError, or a request for
        // help would end as a usage error.
        p.app.parse(reversed);
    } catch (const CLI::CallForHelp &) {
        command_line_result result;
        // help() descends to the command chosen so far, so "gpio set --help" prints the page of
        // gpio set.
        result.out_text = p.app.help();
        return result;
    } catch (const CLI::CallForAllHelp &) {
        command_line_result result;
        result.out_text = p.app.help("", CLI::AppFormatMode::All);
        return result;
    } catch (const CLI::CallForVersion &e) {
        command_line_result result;
        result.out_text = e.what();
        if (result.out_text.empty() || result.out_text.back() != '\n')
            result.out_text += '\n';
        return result;
    } catch (const CLI::ParseError &e) {
        // A mistyped command is looked for first, since its message can suggest a name. Other
        // errors, such as a refused value, keep CLI11's text.
        if (auto mistyped = unknown_command(p, args))
            return *mistyped;
        return usage_error(e.what(), command_of(p));
    }

    // Comes before the test for a command, so --help-all works alone; together with a command it
    // wins and the command is not run.
    if (p.v.help_all) {
        command_line_result result;
        result.out_text = manual_text(p.app, p.commands);
        return result;
    }
    // Has to come before selected(), which does not know help and would lead to "a command is
    // required".
    if (p.help->parsed())
        return help_for(p);
    const auto chosen = p.selected();
    if (!chosen)
        return usage_error(
            "a command is required: list, info, read, write, diff, gpio, mem, loopback, stream, "
            "watch, provision, camera or help",
            "");
    const auto &[name, sub] = *chosen;
    const raw_values &v = p.v;
    invocation run;
    run.command = name;
    run.debug = v.debug;
    run.json = v.json;
    run.records = v.records;
    // The options exclude each other, so the order of these tests does not matter. With --index,
    // or without a choice, kind keeps the value chip_selection starts with. provision fills the
    // plural lists instead and leaves run.chip as it is.
    if (!v.serial.empty()) {
        run.chip.kind = chip_selection::by::serial;
        run.chip.serial = v.serial;
    } else if (!v.path.empty()) {
        std::string error;
        run.chip.kind = chip_selection::by::path;
        run.chip.path = *parse_usb_path(v.path, &error);
    } else if (!v.index.empty()) {
        run.chip.index = static_cast<uint32_t>(number(v.index));
    }
    run.output = v.output;
    // Left untouched when --format is absent, so that the format can still be chosen by the file's
    // name.
    if (!v.format.empty())
        run.format = v.format == "json" ? record_format::json : record_format::raw;
    run.input = v.input;
    run.dry_run = v.dry_run;
    run.verify = !v.no_verify;
    run.progress = v.progress;
    run.notifications = !v.no_notifications;

    std::string error;
    // Turns an operand of diff into a record source. Plain "chip" takes run.chip, so the chip
    // options must have been converted before this is called. The word "chip" and the prefix
    // "chip:" are tested before file names; a file called chip can be given as "./chip".
    const auto source = [&](const std::string &text) {
        record_source s;
        if (text == "chip") {
            s.is_chip = true;
            s.chip = run.chip;
        } else if (text.compare(0, 5, "chip:") == 0) {
            s.is_chip = true;
            s.chip = *parse_chip_operand(text, &error);
        } else {
            s.file = text;
        }
        return s;
    };
    // Only for diff: for other commands first and second are empty, and source() would turn them
    // into files without a name.
    if (name == "diff") {
        run.first = source(v.first);
        run.second = source(v.second);
    }
    // Each setting was checked alone; this set finds a pin named twice, as in "1=high 1=in", which
    // is refused instead of letting the later one win.
    std::set<int> pins;
    for (const auto &text : v.gpio) {
        const gpio_setting setting = *parse_gpio_setting(text, &error);
        if (!pins.insert(setting.pin).second)
            return usage_error("PIN=VALUE: pin " + std::to_string(setting.pin) + " is given twice", name);
        run.gpio.push_back(setting);
    }
    // Cleared because a level and a pull for the same pin go together: "0=in --pull 0=up" is
    // valid.
    pins.clear();
    for (const auto &text : v.pulls) {
        const gpio_pull pull = *parse_gpio_pull(text, &error);
        if (!pins.insert(pull.pin).second)
            return usage_error("--pull: pin " + std::to_string(pull.pin) + " is given twice", name);
        run.pulls.push_back(pull);
    }
    // An option that was not given keeps the value invocation starts with, here and in the
    // conversions below.
    if (!v.address.empty())
        run.address = static_cast<uint32_t>(number(v.address));
    if (!v.length.empty())
        run.length = static_cast<uint32_t>(number(v.length));
    if (!v.expect_crc.empty())
        run.expect_crc = static_cast<uint16_t>(number(v.expect_crc));
    if (!v.hex.empty())
        run.hex_data = *parse_hex_bytes(v.hex, &error);
    if (name == "mem write" && v.input.empty() && v.hex.empty())
        return usage_error("mem write needs the bytes: a FILE or --hex", name);
    // The sum is taken in 64 bits, as 32 bits would wrap. ADDRESS 0xFFFFFFFF with LENGTH 1 gives
    // exactly 2^32 and passes; with LENGTH 2 it is one more and is refused.
    if (name == "mem read" && uint64_t{run.address} + run.length > (uint64_t{1} << 32))
        return usage_error("LENGTH: " + std::to_string(run.length) + " bytes from ADDRESS " + v.address +
                               " run past the end of the chip's 32-bit address space",
                           name);
    if (!v.mebibytes.empty())
        run.mebibytes = number(v.mebibytes);
    if (!v.bytes.empty())
        run.bytes = number(v.bytes);
    if (!v.timeout.empty())
        run.timeout_ms = milliseconds(v.timeout);
    if (!v.duration.empty())
        run.duration_ms = milliseconds(v.duration);
    if (!v.count.empty())
        run.count = number(v.count);
    // camera_request_from is handed run.camera to fill and returns a message only on a problem,
    // the reverse of the parsers above, which return a value on success.
    if (name == "camera")
        if (const auto problem = camera_request_from(v.camera, &run.camera))
            return usage_error(*problem, name);
    if (name == "provision") {
        run.serial_start = v.serial_start;
        run.log = v.log;
        // count() tells how often the option was used, so a bare --wait is noticed although v.wait
        // is empty.
        run.wait = p.wait->count() > 0;
        run.check_boards = v.check_boards;
        run.renumber = v.renumber;
        run.csv = v.csv;
        run.station = v.station;
        if (run.check_boards && run.wait)
            return usage_error("--verify checks the boards on the bus; it cannot --wait for boards", name);
        if (!v.wait.empty())
            run.wait_count = number(v.wait);
        // The selections are collected by kind, not in the order typed: "--path 1-4 --index 2"
        // puts the index first. With none of the three options run.chips stays empty. As for
        // run.chip above, kind is not set for an index.
        for (const auto &text : v.indexes) {
            chip_selection chip;
            chip.index = static_cast<uint32_t>(number(text));
            run.chips.push_back(chip);
        }
        for (const auto &text : v.serials) {
            chip_selection chip;
            chip.kind = chip_selection::by::serial;
            chip.serial = text;
            run.chips.push_back(chip);
        }
        for (const auto &text : v.paths) {
            chip_selection chip;
            chip.kind = chip_selection::by::path;
            chip.path = *parse_usb_path(text, &error);
            run.chips.push_back(chip);
        }
        // Only positions are refused with --wait; selections by serial number or port path do not
        // depend on which other boards are plugged in.
        if (run.wait && !v.indexes.empty())
            return usage_error("--index cannot choose boards for --wait: positions change as boards come and "
                               "go; choose them with --path or --serial",
                               name);
    }

    command_line_result result;
    // Of the results built here, this is the only one with run set; exit_code and the texts stay
    // as command_line_result starts them.
    result.run = std::move(run);
    return result;
}

} // namespace zqtools
