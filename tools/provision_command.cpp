// SPDX-License-Identifier: MIT
// zq312ctl provision: one record to a batch of chips, each with a serial number of its own.
//
// In a batch the chips are taken in the order of their USB paths, so one fixture always gives
// the same numbers.  First every chosen chip's record is read (the serial number it holds
// decides whether it is already numbered); then each chip that needs a number gets the next
// free one: written, read back and compared.  A number is free unless a chosen chip's record
// holds it, any chip on the bus reports it as its serial number, or the log records it as
// given.  With --wait the chips are programmed one at a time as they arrive (the library's
// hotplug callback).
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>

#include "config_record/record_diff.h"
#include "config_record/strings.h"
#include "device_access/bus_locations.h"
#include "tools/chip_access.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/input_file.h"
#include "tools/interruption.h"
#include "tools/provision_report.h"
#include "tools/record_files.h"
#include "tools/serial_numbering.h"
#include "tools/status_text.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

using zq::record::ConfigRecord;
using zq::record::StringSlot;

// A chip of the batch after its record was read: still open, so that nothing else can take
// its place before it is written.
struct surveyed_chip {
    usb_path path;
    std::unique_ptr<open_chip> chip;
    std::optional<std::string> old_serial;
    std::optional<provision_entry> failure; // it could not be opened or read
};

// Arrivals reported by the library's hotplug callback (on a thread of the library), taken by
// the command.
struct arrival_queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::pair<uint64_t, std::string>> arrivals; // key, the serial the chip reports
};

void on_hotplug(uint64_t key, ZQ_DEVICE_INFO *info, int32_t arrived, void *context) {
    if (arrived == 0 || context == nullptr)
        return;
    auto *queue = static_cast<arrival_queue *>(context);
    std::string serial;
    if (info != nullptr)
        serial.assign(info->serial_text, strnlen(info->serial_text, sizeof info->serial_text));
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->arrivals.emplace_back(key, std::move(serial));
    }
    queue->ready.notify_one();
}

bool path_before(const usb_path &a, const usb_path &b) {
    if (a.bus != b.bus)
        return a.bus < b.bus;
    return a.ports < b.ports;
}

class provisioner {
public:
    provisioner(const invocation &run, const serial_batch &batch, ConfigRecord templ, output_stream &out,
                FILE *err)
        : run_(run), batch_(batch), template_(std::move(templ)), numbers_(batch_), out_(out), err_(err),
          show_table_(!run.json) {}

    void take_numbers_of_log(const std::vector<uint64_t> &numbers) {
        for (uint64_t number : numbers)
            numbers_.take(number);
    }

    int batch_mode() {
        std::vector<listed_chip> chips;
        if (!list_chips(&chips, err_))
            return exit_device_error;
        std::vector<usb_path> paths;
        std::vector<const listed_chip *> unplaced;
        for (const auto &chip : chips) {
            take_number_of(chip.serial); // a chip left alone keeps its number too
            if (!selected(chip))
                continue;
            if (chip.path)
                paths.push_back(*chip.path);
            else
                unplaced.push_back(&chip);
        }
        if (const int missing = check_every_selection_matches(chips); missing != exit_ok)
            return missing;
        if (paths.empty() && unplaced.empty()) {
            complain(err_, "no ZQ312 chip found; check that the boards are plugged in and powered ('lsusb' "
                           "lists them)");
            explain_access_problems(err_);
            return exit_no_device;
        }
        if (!open_log())
            return exit_output_failed;
        std::sort(paths.begin(), paths.end(), path_before);
        heading(std::to_string(paths.size() + unplaced.size()) + " chip" +
                (paths.size() + unplaced.size() == 1 ? "" : "s"));

        for (const listed_chip *chip : unplaced) {
            provision_entry entry;
            entry.path = "?";
            entry.status = "ZQ_NO_SUCH_DEVICE";
            entry.message = "cannot tell where " + describe_chip(*chip) + " is on the bus";
            entry.exit_code = exit_device_error;
            report(std::move(entry));
        }
        // Every record first: the serial numbers the chips hold are taken before any is given.
        std::vector<surveyed_chip> surveyed;
        for (const auto &path : paths) {
            if (stopping())
                break;
            surveyed.push_back(survey(path));
            if (const auto &held = surveyed.back().old_serial)
                take_number_of(*held);
        }
        size_t reached = 0;
        for (auto &chip : surveyed) {
            if (stopping())
                break;
            report(settle(chip));
            chip.chip.reset();
            ++reached;
        }
        return finish(paths.size() - reached, reached == paths.size());
    }

    int wait_mode() {
        std::vector<listed_chip> present;
        if (!list_chips(&present, err_))
            return exit_device_error;
        for (const auto &chip : present)
            take_number_of(chip.serial); // before any arrival is announced and numbered
        if (!open_log())
            return exit_output_failed;
        arrival_queue queue;
        if (ZQ_SetHotplugCallback(on_hotplug, &queue, 0) != 1) {
            complain(err_, "cannot wait for boards: libusb offers no hotplug notification here");
            return exit_device_error;
        }
        heading(run_.wait_count == 0 ? std::string("waiting for boards until Ctrl-C")
                                     : "waiting for " + std::to_string(run_.wait_count) + " board" +
                                           (run_.wait_count == 1 ? "" : "s"));
        uint64_t done = 0;
        while (!stopping() && (run_.wait_count == 0 || done < run_.wait_count)) {
            std::optional<std::pair<uint64_t, std::string>> arrival;
            {
                std::unique_lock<std::mutex> hold(queue.lock);
                queue.ready.wait_for(hold, std::chrono::milliseconds(100),
                                     [&] { return !queue.arrivals.empty(); });
                if (!queue.arrivals.empty()) {
                    arrival = std::move(queue.arrivals.front());
                    queue.arrivals.pop_front();
                }
            }
            if (!arrival)
                continue;
            const usb_path path = device_access::path_of_key(arrival->first);
            take_number_of(arrival->second);
            if (!selected(path, arrival->second))
                continue;
            surveyed_chip chip = survey(path);
            if (chip.old_serial)
                take_number_of(*chip.old_serial);
            provision_entry entry = settle(chip);
            chip.chip.reset();
            const bool counts =
                entry.result == provision_result::programmed || entry.result == provision_result::planned;
            const bool used_up = entry.status == numbers_used_up_status;
            report(std::move(entry));
            done += counts ? 1 : 0;
            if (used_up)
                break;
        }
        ZQ_SetHotplugCallback(on_hotplug, nullptr, 1);
        const bool short_of_count = run_.wait_count != 0 && done < run_.wait_count;
        return finish(short_of_count ? static_cast<size_t>(run_.wait_count - done) : 0, !short_of_count);
    }

private:
    // Opens the log, if one is asked for, before any chip is touched.  A dry run logs nothing.
    bool open_log() {
        if (run_.log.empty() || run_.dry_run)
            return true;
        log_ = output_stream::append_to(run_.log);
        if (!log_->failed())
            return true;
        complain(err_, "%s; no chip was touched", log_->error().c_str());
        return false;
    }

    // A serial number a chip holds, or reports on the bus, is never given to another.
    void take_number_of(const std::string &serial) {
        if (const auto number = batch_.number_of(serial))
            numbers_.take(*number);
    }

    bool selected(const listed_chip &chip) const {
        return run_.chips.empty() ||
               std::any_of(run_.chips.begin(), run_.chips.end(), [&](const chip_selection &selection) {
                   return selection_matches(selection, chip);
               });
    }

    bool selected(const usb_path &path, const std::string &serial) const {
        listed_chip chip;
        chip.index = UINT32_MAX; // positions change while boards come and go: --wait refuses --index
        chip.path = path;
        chip.serial = serial;
        return selected(chip);
    }

    // A selection that names no chip means the fixture is not what the command expects:
    // nothing is touched.
    int check_every_selection_matches(const std::vector<listed_chip> &chips) const {
        for (const auto &selection : run_.chips) {
            if (std::any_of(chips.begin(), chips.end(),
                            [&](const listed_chip &chip) { return selection_matches(selection, chip); }))
                continue;
            const std::string what = selection.kind == chip_selection::by::index
                                         ? "at index " + std::to_string(selection.index)
                                     : selection.kind == chip_selection::by::serial
                                         ? "with serial number \"" + selection.serial + "\""
                                         : "at USB path " + format_usb_path(selection.path);
            complain(err_, "no chip %s (%zu chip%s found; 'zq312ctl list' shows them); no chip was touched",
                     what.c_str(), chips.size(), chips.size() == 1 ? "" : "s");
            explain_access_problems(err_);
            return exit_no_device;
        }
        return exit_ok;
    }

    bool stopping() const { return interrupted() || stopped_; }

    void heading(const std::string &what) {
        if (!show_table_) {
            if (run_.wait)
                std::fprintf(err_, "provision: %s; serial numbers from %s%s\n", what.c_str(),
                             batch_.start().c_str(), run_.dry_run ? " (dry run: nothing is written)" : "");
            return;
        }
        out_.print("provision: %s; serial numbers from %s%s\n", what.c_str(), batch_.start().c_str(),
                   run_.dry_run ? " (dry run: nothing is written)" : "");
        out_.put(table_heading());
        out_.flush();
    }

    // Opens the chip and reads the serial number its record holds.
    surveyed_chip survey(const usb_path &path) {
        surveyed_chip surveyed;
        surveyed.path = path;
        ZQ_STATUS status = ZQ_SUCCESS;
        std::string why;
        surveyed.chip = open_chip_at(path, &status, &why);
        if (!surveyed.chip) {
            surveyed.failure = failed_entry(path, status, why);
            return surveyed;
        }
        const auto record = read_record(*surveyed.chip, &status);
        if (!record) {
            surveyed.failure = failed_entry(path, cause(*surveyed.chip, status), "cannot read the record");
            surveyed.chip.reset();
            return surveyed;
        }
        surveyed.old_serial = zq::record::GetStringDescriptorUtf8(*record, StringSlot::kSerialNumber);
        return surveyed;
    }

    // What becomes of a surveyed chip: skipped, planned, programmed or failed.
    provision_entry settle(surveyed_chip &chip) {
        if (chip.failure)
            return *chip.failure;
        provision_entry entry;
        entry.path = format_usb_path(chip.path);
        entry.old_serial = chip.old_serial;
        if (chip.old_serial && batch_.number_of(*chip.old_serial)) {
            entry.result = provision_result::skipped;
            entry.message = "already numbered in this batch";
            return entry;
        }
        entry.new_serial = numbers_.next();
        if (!entry.new_serial) {
            entry.status = numbers_used_up_status;
            entry.message = "every serial number from " + batch_.start() + " to " +
                            batch_.serial(batch_.last()) + " is given; start a new batch";
            entry.exit_code = exit_usage;
            return entry;
        }
        if (run_.dry_run) {
            entry.result = provision_result::planned;
            return entry;
        }
        write(*chip.chip, &entry);
        return entry;
    }

    // Writes the record with the entry's serial number, reads it back and compares.
    void write(const open_chip &chip, provision_entry *entry) {
        ConfigRecord record = template_;
        std::string why;
        if (!zq::record::PutStringDescriptorUtf8(record, StringSlot::kSerialNumber, *entry->new_serial,
                                                 &why)) {
            entry->status = "ZQ_BAD_ARGUMENT";
            entry->message = "the serial number does not fit the record: " + why;
            entry->exit_code = exit_usage;
            return;
        }
        // The library sends as many bytes as the length word names: hand it a whole buffer.
        std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0);
        const auto image = record.Image();
        std::copy(image.begin(), image.end(), buffer.begin());
        ZQ_STATUS status = ZQ_SetChipConfiguration(chip.handle(), buffer.data());
        if (status != ZQ_SUCCESS) {
            fail(chip, status, "cannot write the record", entry);
            return;
        }
        const auto back = read_record(chip, &status);
        if (!back) {
            fail(chip, status, "the record was written but cannot be read back", entry);
            return;
        }
        if (*back != record) {
            const auto differences = zq::record::DiffRecords(record, *back);
            entry->status = record_differs_status;
            entry->message = "the record read back differs from the one written";
            entry->detail = std::to_string(differences.size()) + " field" +
                            (differences.size() == 1 ? "" : "s") + " differ" +
                            (differences.size() == 1 ? "s" : "") +
                            (differences.empty() ? "" : ", the first " + differences.front().path);
            entry->exit_code = exit_mismatch;
            return;
        }
        entry->result = provision_result::programmed;
    }

    // Why a request failed: ZQ_DEVICE_GONE when the chip is no longer on the bus, whatever
    // status the request ended with.
    ZQ_STATUS cause(const open_chip &chip, ZQ_STATUS status) const {
        std::vector<listed_chip> chips;
        const bool gone = list_chips(&chips, nullptr) &&
                          std::none_of(chips.begin(), chips.end(), [&](const listed_chip &listed) {
                              return listed.open_handle == chip.handle() && listed.path == chip.chip().path;
                          });
        return gone ? ZQ_DEVICE_GONE : status;
    }

    void fail(const open_chip &chip, ZQ_STATUS status, const std::string &what,
              provision_entry *entry) const {
        const provision_entry failed =
            failed_entry(chip.chip().path.value_or(usb_path{}), cause(chip, status), what);
        entry->status = failed.status;
        entry->message = failed.message;
        entry->detail = failed.detail;
        entry->exit_code = failed.exit_code;
    }

    static provision_entry failed_entry(const usb_path &path, ZQ_STATUS status, const std::string &what) {
        provision_entry entry;
        entry.path = format_usb_path(path);
        entry.status = status_name(status);
        entry.message = what;
        entry.detail = status_text(status);
        entry.exit_code = exit_device_error;
        return entry;
    }

    std::optional<ConfigRecord> read_record(const open_chip &chip, ZQ_STATUS *status) const {
        std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0);
        *status = ZQ_GetChipConfiguration(chip.handle(), buffer.data());
        if (*status != ZQ_SUCCESS)
            return std::nullopt;
        std::string error;
        auto record = ConfigRecord::FromImage(buffer, &error);
        if (!record)
            *status = ZQ_IO_FAILED; // the chip answered something that is no record
        return record;
    }

    // Shows the entry at once (table row, log line) and keeps it for the summary.
    void report(provision_entry entry) {
        entry.time = std::chrono::system_clock::now();
        if (entry.result == provision_result::failed)
            complain(err_, "%s: %s%s%s", entry.path.c_str(), entry.message.c_str(),
                     entry.detail.empty() ? "" : ": ", entry.detail.c_str());
        if (show_table_) {
            out_.put(table_row(entry));
            if (!out_.flush())
                stopped_ = true; // nobody sees the results any more: program no further chip
        } else if (run_.wait) {
            std::fputs(table_row(entry).c_str(), err_);
        }
        if (log_ && !run_.dry_run) {
            log_->put(log_line(entry, batch_.start(), input_name(run_.input)) + "\n");
            if (!log_->flush()) {
                complain(err_, "%s; stopping, since what went onto the boards is no longer logged",
                         log_->error().c_str());
                stopped_ = true;
                log_failed_ = true;
            }
        }
        if (entry.result == provision_result::failed && first_failure_ == exit_ok)
            first_failure_ = entry.exit_code;
        entries_.push_back(std::move(entry));
    }

    // The summary, the JSON report and the exit code.  `complete`: the command did all it set
    // out to do when Ctrl-C came (a --wait without a count ends that way).
    int finish(size_t not_reached, bool complete) {
        const bool stopped_by_signal = interrupted() && !complete;
        const provision_summary summary = summarize(entries_, not_reached);
        int code = first_failure_;
        if (log_failed_)
            code = exit_output_failed;
        else if (stopped_by_signal)
            code = exit_interrupted;
        if (run_.json) {
            json doc = json::object();
            doc["serial_start"] = batch_.start();
            doc["template"] = input_name(run_.input);
            doc["dry_run"] = run_.dry_run;
            doc["interrupted"] = stopped_by_signal;
            doc["chips"] = json::array();
            for (const auto &entry : entries_)
                doc["chips"].push_back(entry_json(entry));
            doc["summary"] = {{"programmed", summary.programmed},
                              {"skipped", summary.skipped},
                              {"planned", summary.planned},
                              {"failed", summary.failed},
                              {"not_reached", summary.not_reached}};
            doc["exit_status"] = code;
            out_.put(doc.dump(2) + "\n");
        } else {
            out_.print("provision: %s%s\n", summary_text(summary).c_str(),
                       stopped_by_signal ? " (stopped by Ctrl-C)" : "");
        }
        if (log_ && !log_->finish() && !log_failed_) {
            complain(err_, "%s", log_->error().c_str());
            code = exit_output_failed;
        }
        return code;
    }

    const invocation &run_;
    const serial_batch &batch_;
    const ConfigRecord template_;
    serial_dispenser numbers_;
    output_stream &out_;
    FILE *err_;
    std::unique_ptr<output_stream> log_;
    const bool show_table_;
    std::vector<provision_entry> entries_;
    int first_failure_ = exit_ok;
    bool stopped_ = false;
    bool log_failed_ = false;
};

// The numbers an earlier run gave according to the log: a batch continued another day never
// hands them out again, though those boards are gone.  A number given to a chip that failed
// counts too (the chip may hold it all the same).  A missing log is an empty one.
bool numbers_in_log(const std::string &path, const serial_batch &batch, std::vector<uint64_t> *numbers,
                    FILE *err) {
    std::ifstream in(path);
    if (!in)
        return true;
    std::string line;
    for (size_t n = 1; std::getline(in, line); ++n) {
        if (line.empty())
            continue;
        const json entry = json::parse(line, nullptr, false);
        if (entry.is_discarded() || !entry.is_object()) {
            complain(err, "%s, line %zu, is not a line of a provision log", path.c_str(), n);
            return false;
        }
        const auto serial = entry.find("new_serial");
        if (serial == entry.end() || !serial->is_string())
            continue;
        if (const auto number = batch.number_of(serial->get<std::string>()))
            numbers->push_back(*number);
    }
    if (in.bad()) {
        complain(err, "cannot read %s", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int run_provision(const invocation &run, output_stream &out, FILE *err) {
    std::string error;
    const auto batch = serial_batch::parse(run.serial_start, &error);
    if (!batch) {
        complain(err, "--serial-start: %s; no chip was touched", error.c_str());
        return exit_usage;
    }
    auto record = load_record_file(run.input, &error);
    if (!record) {
        complain(err, "%s; no chip was touched", error.c_str());
        return exit_bad_input;
    }
    // Every serial of the batch has the start's length: if the start fits, they all do.
    ConfigRecord tried = *record;
    if (!zq::record::PutStringDescriptorUtf8(tried, StringSlot::kSerialNumber, batch->start(), &error)) {
        complain(err, "%s has no room for the serial number %s: %s; no chip was touched",
                 input_name(run.input).c_str(), batch->start().c_str(), error.c_str());
        return exit_bad_input;
    }
    std::vector<uint64_t> logged;
    if (!run.log.empty() && !numbers_in_log(run.log, *batch, &logged, err)) {
        complain(err, "no chip was touched");
        return exit_bad_input;
    }
    provisioner batch_run(run, *batch, std::move(*record), out, err);
    batch_run.take_numbers_of_log(logged);
    return run.wait ? batch_run.wait_mode() : batch_run.batch_mode();
}

} // namespace zqtools
