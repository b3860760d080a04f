// SPDX-License-Identifier: MIT
// zq312ctl read, write and diff: the chip's configuration record, files, and their differences.
#include <string>
#include <vector>

#include "config_record/record_diff.h"
#include "tools/chip_access.h"
#include "tools/chip_json.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/record_files.h"
#include "tools/request_status_text.h"
#include "tools/status_text.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

using zq::record::ConfigRecord;
using zq::record::FieldChange;

// Carries out the three record commands: saving a chip's record, writing a file's record to a
// chip, and comparing two records taken from chips or files. Each one loads its records first and
// stops with the exit code of the step that failed. Differences come from DiffRecords as a list of
// field changes, which is printed either as text lines or as JSON. Results go to the output stream
// and complaints to err, so JSON on standard output stays parseable.
std::string change_line(const FieldChange &change) {
    return "  " + change.path + ": " + change.before.value_or("(none)") + " -> " +
           change.after.value_or("(none)") + "\n";
}

void print_changes(output_stream &out, const std::vector<FieldChange> &changes) {
    for (const auto &change : changes)
        out.put(change_line(change));
}

// Changes as JSON: each field's path and its values before and after (null where a side has no
// such field), as diff --json and write --json print them.
json changes_json(const std::vector<FieldChange> &changes) {
    json list = json::array();
    for (const auto &change : changes) {
        json entry = json::object();
        entry["path"] = change.path;
        // The values arrive as JSON text and are parsed, so that a number stays a number in the
        // output instead of becoming a quoted string. A value that is not valid JSON would make
        // the parse fail.
        entry["before"] = change.before ? json::parse(*change.before) : json(nullptr);
        entry["after"] = change.after ? json::parse(*change.after) : json(nullptr);
        list.push_back(std::move(entry));
    }
    return list;
}

// write --json: the chip, what became of the record and the fields that change.
void print_write_json(output_stream &out, const listed_chip &chip, const char *result,
                      const std::vector<FieldChange> &changes,
                      const std::vector<FieldChange> *read_back = nullptr) {
    json doc = json::object();
    doc["chip"] = chip_json(chip);
    doc["result"] = result;
    doc["changes"] = changes_json(changes);
    // The key appears only when a read-back was compared and differed; its absence does not mean
    // that a comparison took place.
    if (read_back != nullptr)
        doc["read_back_differences"] = changes_json(*read_back);
    out.put(doc.dump(2) + "\n");
}

// On nullopt the callers return *exit_code as it stands, so both steps get the pointer to report
// their own failure. The name is set before the record is read.
std::optional<ConfigRecord> read_selected(const chip_selection &selection, FILE *err, int *exit_code,
                                          std::string *name) {
    auto chip = open_selected_chip(selection, false, err, exit_code);
    if (!chip)
        return std::nullopt;
    *name = describe_chip(chip->chip());
    return read_chip_record(*chip, err, exit_code);
}

} // namespace

int run_read(const invocation &run, output_stream &out, FILE *err) {
    const bool to_standard_output = run.output.empty() || run.output == "-";
    // An explicit format wins. Otherwise standard output gets JSON, and a file gets what its name
    // suggests: "board.json" JSON, "board.bin" raw.
    const record_format format =
        run.format.value_or(to_standard_output ? record_format::json : format_for_name(run.output));
    // Checked before the chip is opened, so a usage mistake costs no device access.
    if (format == record_format::raw && to_standard_output && out.is_terminal()) {
        complain(err,
                 "a raw record is binary: give --output FILE, or send standard output to a file or pipe");
        return exit_usage;
    }
    int result = exit_ok;
    std::string name;
    const auto record = read_selected(run.chip, err, &result, &name);
    if (!record)
        return result;
    const std::string bytes = record_bytes(*record, format);
    if (to_standard_output) {
        out.put(bytes);
        return exit_ok;
    }
    // The file is opened only once the record has been read and converted; a chip that cannot be
    // read leaves an existing file as it was.
    auto file = output_stream::to_file(run.output, true);
    file->put(bytes);
    // Output errors are collected and asked for once, at the end. When the reader of a pipe has
    // gone away nothing is printed, but the exit code still tells of the failure.
    if (!file->finish()) {
        if (!file->reader_gone())
            complain(err, "%s", file->error().c_str());
        return exit_output_failed;
    }
    return exit_ok;
}

int run_write(const invocation &run, output_stream &out, FILE *err) {
    std::string error;
    // The input is loaded and checked before any chip is opened, which is what makes the words
    // "the chip was not touched" true.
    const auto record = load_record_file(run.input, &error);
    if (!record) {
        complain(err, "%s; the chip was not touched", error.c_str());
        return exit_bad_input;
    }
    int result = exit_ok;
    auto chip = open_selected_chip(run.chip, false, err, &result);
    if (!chip)
        return result;
    const std::string name = describe_chip(chip->chip());
    // The current record is read even without --dry-run, because the list of changes reported
    // after the write is the difference from it. If it cannot be read, nothing is written.
    const auto current = read_chip_record(*chip, err, &result);
    if (!current)
        return result;
    const auto changes = zq::record::DiffRecords(*current, *record);
    // Every path in this branch returns, so a dry run never gets to the write call below.
    if (run.dry_run) {
        if (run.json) {
            print_write_json(out, chip->chip(), "planned", changes);
            return exit_ok;
        }
        if (changes.empty())
            out.print("%s already holds this record; nothing would change\n", name.c_str());
        else
            out.print("%zu field%s would change on %s:\n", changes.size(), changes.size() == 1 ? "" : "s",
                      name.c_str());
        print_changes(out, changes);
        return exit_ok;
    }
    // The library sends as many bytes as the length word names: hand it a whole buffer.
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0);
    const auto image = record->Image();
    // The file loader accepts only the two known record lengths, and the buffer must hold the
    // longer one. After a shorter, legacy image the rest of the buffer stays zero.
    std::copy(image.begin(), image.end(), buffer.begin());
    const ZQ_STATUS status = ZQ_SetChipConfiguration(chip->handle(), buffer.data());
    if (status != ZQ_SUCCESS) {
        complain(err, "cannot write the configuration record to %s: %s", name.c_str(),
                 request_status_text(status).c_str());
        return exit_device_error;
    }
    // A write that reports success is not taken as proof: the record is read again and compared as
    // a whole.
    if (run.verify) {
        const auto back = read_chip_record(*chip, err, &result);
        if (!back) {
            complain(err, "the record was written but cannot be read back to check it");
            return result;
        }
        if (*back != *record) {
            // The order of the arguments matters: what was written is "before" and what the chip
            // now holds is "after", as the message announces.
            const auto differences = zq::record::DiffRecords(*record, *back);
            complain(err,
                     "%s holds a different record after writing (%zu field%s differ, written -> read back):",
                     name.c_str(), differences.size(), differences.size() == 1 ? "" : "s");
            // The differing fields go to err as text even with --json, while the JSON document
            // goes to out with both lists: the intended changes and the read-back differences.
            for (const auto &change : differences)
                std::fputs(change_line(change).c_str(), err);
            if (run.json)
                print_write_json(out, chip->chip(), "differs", changes, &differences);
            return exit_mismatch;
        }
    }
    if (run.json) {
        // Without --verify the result is "written", so a script can tell a checked write from an
        // unchecked one.
        print_write_json(out, chip->chip(), run.verify ? "verified" : "written", changes);
        return exit_ok;
    }
    out.print("wrote the record to %s: %zu field%s changed%s\n", name.c_str(), changes.size(),
              changes.size() == 1 ? "" : "s", run.verify ? ", read back and verified" : "");
    print_changes(out, changes);
    return exit_ok;
}

int run_diff(const invocation &run, output_stream &out, FILE *err) {
    // Standard input can be read through only once, so it can supply just one side. A chip side is
    // exempt, as its file member is not used.
    if (!run.first.is_chip && !run.second.is_chip && run.first.file == "-" && run.second.file == "-") {
        complain(err, "A and B cannot both be standard input");
        return exit_usage;
    }
    // The blank records are placeholders. Each is replaced in the loop, or the function returns
    // before the comparison.
    ConfigRecord records[2] = {ConfigRecord::Blank(0), ConfigRecord::Blank(0)};
    const record_source *sources[2] = {&run.first, &run.second};
    for (int i = 0; i < 2; ++i) {
        const record_source &source = *sources[i];
        if (source.is_chip) {
            int result = exit_ok;
            std::string name;
            // The sources are loaded in order, A then B, and the first failure ends the command
            // with that source's exit code.
            auto record = read_selected(source.chip, err, &result, &name);
            if (!record)
                return result;
            records[i] = *record;
        } else {
            std::string error;
            auto record = load_record_file(source.file, &error);
            if (!record) {
                complain(err, "%s", error.c_str());
                return exit_bad_input;
            }
            records[i] = *record;
        }
    }
    const auto changes = zq::record::DiffRecords(records[0], records[1]);
    if (run.json) {
        json doc = json::object();
        doc["equal"] = changes.empty();
        doc["changes"] = changes_json(changes);
        out.put(doc.dump(2) + "\n");
    } else if (changes.empty()) {
        out.put("the records are equal\n");
    } else {
        // The ending agrees with the count: "1 field differs", "3 fields differ".
        out.print("%zu field%s (A -> B):\n", changes.size(), changes.size() == 1 ? " differs" : "s differ");
        print_changes(out, changes);
    }
    // As with the usual diff tools, the exit code alone tells whether the records are equal, with
    // or without --json.
    return changes.empty() ? exit_ok : exit_mismatch;
}

} // namespace zqtools
