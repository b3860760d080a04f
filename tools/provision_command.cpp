// SPDX-License-Identifier: MIT
// zq312ctl provision: one record to a batch of chips, each with a serial number of its own.
//
// In a batch the chips are taken in the order of their USB paths, so one fixture always gives
// the same numbers.  First the record of every ZQ312 on the bus is read (a chip that is not
// chosen keeps its number too, and the serial number the bus shows changes only when a chip
// re-enumerates); then each chosen chip is settled in turn: skipped when its record is the
// template with a number of the batch, written again keeping its number when its record
// differs, left alone when it holds a number of another series, and otherwise given the next
// free number: written, read back and compared.
//
// A number is free unless a chip's record holds it, a chip reports it as its serial number, or
// the ledger (--log) names it.  The ledger is shared by every run and every station: it is
// locked around reading it, deciding, writing the board and recording the result, and a
// number is recorded as reserved before the record goes out.  With --wait the chips are
// programmed one at a time as they arrive (the library's hotplug callback).  --verify only
// reads and compares.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "config_record/record_diff.h"
#include "config_record/strings.h"
#include "device_access/bus_locations.h"
#include "tools/chip_access.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/input_file.h"
#include "tools/interruption.h"
#include "tools/provision_ledger.h"
#include "tools/provision_report.h"
#include "tools/record_files.h"
#include "tools/serial_numbering.h"
#include "tools/sha256_text.h"
#include "tools/request_status_text.h"
#include "tools/status_text.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

using zq::record::ConfigRecord;
using zq::record::StringSlot;

// A template is a record file: JSON or raw, never larger than this.
constexpr size_t template_limit = 4 * 1024 * 1024;

// A chip of the batch after its record was read: still open, so that nothing else can take
// its place before it is written.
struct surveyed_chip {
    usb_path path;
    std::unique_ptr<open_chip> chip;
    std::optional<ConfigRecord> record;
    std::optional<std::string> old_serial;
    std::optional<provision_entry> failure; // it could not be opened or read
};

// Arrivals and departures reported by the library's hotplug callback (on a thread of the
// library), taken by the command.
struct hotplug_event {
    uint64_t key = 0;
    std::string serial; // the serial the chip reports
    bool arrived = true;
};

struct arrival_queue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<hotplug_event> events;
};

void on_hotplug(uint64_t key, ZQ_DEVICE_INFO *info, int32_t arrived, void *context) {
    if (context == nullptr)
        return;
    auto *queue = static_cast<arrival_queue *>(context);
    hotplug_event event;
    event.key = key;
    event.arrived = arrived != 0;
    if (info != nullptr)
        event.serial.assign(info->serial_text, strnlen(info->serial_text, sizeof info->serial_text));
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->events.push_back(std::move(event));
    }
    queue->ready.notify_one();
}

bool path_before(const usb_path &a, const usb_path &b) {
    if (a.bus != b.bus)
        return a.bus < b.bus;
    return a.ports < b.ports;
}

// "3 fields differ, the first string_table.product"
std::string differences_text(const ConfigRecord &wanted, const ConfigRecord &held) {
    const auto differences = zq::record::DiffRecords(wanted, held);
    return std::to_string(differences.size()) + " field" + (differences.size() == 1 ? "" : "s") + " differ" +
           (differences.size() == 1 ? "s" : "") +
           (differences.empty() ? "" : ", the first " + differences.front().path);
}

// A ledger result that says the board was left holding the record with that number.
bool confirmed(const ledger_mark &mark) {
    return mark.result == "programmed" || mark.result == "repaired" || mark.result == "skipped";
}

class provisioner {
public:
    provisioner(const invocation &run, const serial_batch &batch, ConfigRecord templ,
                provision_context context, output_stream &out, FILE *err)
        : run_(run), batch_(batch), template_(std::move(templ)), context_(std::move(context)),
          numbers_(batch_), out_(out), err_(err), show_table_(!run.json) {}

    int batch_mode() {
        std::vector<listed_chip> chips;
        std::vector<usb_path> paths;
        std::vector<const listed_chip *> unplaced;
        if (const int code = choose(&chips, &paths, &unplaced); code != exit_ok)
            return code;
        listing_ = chips;
        if (const int code = open_outputs(); code != exit_ok)
            return code;
        heading(std::to_string(paths.size() + unplaced.size()) + " chip" +
                (paths.size() + unplaced.size() == 1 ? "" : "s"));

        for (const listed_chip *chip : unplaced) {
            if (!lock_ledger())
                break;
            provision_entry entry;
            entry.path = "?";
            entry.status = "ZQ_NO_SUCH_DEVICE";
            entry.message = "cannot tell where " + describe_chip(*chip) + " is on the bus";
            entry.exit_code = exit_device_error;
            report(std::move(entry));
            unlock_ledger();
        }
        // Every record first: the serial numbers the chips hold are taken before any is given.
        // The survey holds the ledger's lock, so that stations sharing it do not open each
        // other's chips while they survey theirs.
        std::vector<surveyed_chip> surveyed;
        if (lock_ledger()) {
            for (const auto &chip : chips) {
                if (stopping())
                    break;
                if (!chip.path)
                    continue;
                if (std::find(paths.begin(), paths.end(), *chip.path) == paths.end())
                    count_in(*chip.path, chip.serial);
                else
                    surveyed.push_back(survey(*chip.path));
            }
            unlock_ledger();
        }
        std::sort(surveyed.begin(), surveyed.end(),
                  [](const surveyed_chip &a, const surveyed_chip &b) { return path_before(a.path, b.path); });
        size_t reached = 0;
        for (auto &chip : surveyed) {
            if (stopping() || !lock_ledger())
                break;
            report(run_.check_boards ? check(chip) : settle(chip));
            unlock_ledger();
            chip.chip.reset();
            ++reached;
        }
        return finish(paths.size() - reached, reached == paths.size());
    }

    int wait_mode() {
        if (!list_chips(&listing_, err_))
            return exit_device_error;
        const std::vector<listed_chip> present = listing_;
        if (const int code = open_outputs(); code != exit_ok)
            return code;
        // The chips on the bus keep their numbers: read before any arrival is numbered.
        if (lock_ledger()) {
            for (const auto &chip : present)
                if (chip.path && !stopping())
                    count_in(*chip.path, chip.serial);
            unlock_ledger();
        }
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
            std::optional<hotplug_event> event;
            {
                std::unique_lock<std::mutex> hold(queue.lock);
                queue.ready.wait_for(hold, std::chrono::milliseconds(100),
                                     [&] { return !queue.events.empty(); });
                if (!queue.events.empty()) {
                    event = std::move(queue.events.front());
                    queue.events.pop_front();
                }
            }
            if (!event)
                continue;
            const usb_path path = device_access::path_of_key(event->key);
            if (!event->arrived) {
                census_.erase(path); // its number stays taken; only the place is free
                continue;
            }
            take_number_of(event->serial);
            if (!selected(path, event->serial)) {
                if (lock_ledger()) {
                    count_in(path, event->serial);
                    unlock_ledger();
                }
                continue;
            }
            if (!lock_ledger())
                break;
            surveyed_chip chip = survey(path);
            provision_entry entry = settle(chip);
            chip.chip.reset();
            const bool counts = entry.result == provision_result::programmed ||
                                entry.result == provision_result::repaired ||
                                entry.result == provision_result::planned;
            const bool used_up = entry.status == numbers_used_up_status;
            report(std::move(entry));
            unlock_ledger();
            done += counts ? 1 : 0;
            if (used_up)
                break;
        }
        ZQ_SetHotplugCallback(on_hotplug, nullptr, 1);
        const bool short_of_count = run_.wait_count != 0 && done < run_.wait_count;
        return finish(short_of_count ? static_cast<size_t>(run_.wait_count - done) : 0, !short_of_count);
    }

private:
    // The chips on the bus and the chosen ones among them, by path; a selection that names no
    // chip means the fixture is not what the command expects: nothing is touched.
    int choose(std::vector<listed_chip> *chips, std::vector<usb_path> *paths,
               std::vector<const listed_chip *> *unplaced) {
        if (!list_chips(chips, err_))
            return exit_device_error;
        std::sort(chips->begin(), chips->end(), [](const listed_chip &a, const listed_chip &b) {
            return a.path && b.path ? path_before(*a.path, *b.path) : bool(a.path);
        });
        for (const auto &chip : *chips) {
            take_number_of(chip.serial); // a chip left alone keeps its number too
            if (!selected(chip))
                continue;
            if (chip.path)
                paths->push_back(*chip.path);
            else
                unplaced->push_back(&chip);
        }
        if (const int missing = check_every_selection_matches(*chips); missing != exit_ok)
            return missing;
        if (paths->empty() && unplaced->empty()) {
            complain(err_, "no ZQ312 chip found; check that the boards are plugged in and powered ('lsusb' "
                           "lists them)");
            explain_access_problems(err_);
            return exit_no_device;
        }
        return exit_ok;
    }

    // Opens the ledger and reads it, and opens the CSV file, if asked for, before any chip is
    // touched.  A dry run and --verify only read the ledger.
    int open_outputs() {
        const bool writes = !run_.dry_run && !run_.check_boards;
        if (!run_.log.empty()) {
            std::string error;
            ledger_ = provision_ledger::open(run_.log, writes, &error);
            if (!ledger_) {
                complain(err_, "%s; no chip was touched", error.c_str());
                return exit_output_failed;
            }
            if (!ledger_->lock(interrupted, &error)) {
                complain(err_, "%s; no chip was touched", error.c_str());
                return interrupted() ? exit_interrupted : exit_output_failed;
            }
            const bool read = ledger_->refresh(&error);
            ledger_->unlock();
            if (!read) {
                complain(err_, "%s; no chip was touched", error.c_str());
                return exit_bad_input;
            }
        }
        if (!run_.csv.empty()) {
            csv_ = output_stream::to_file(run_.csv, false);
            csv_->put(csv_heading());
            if (!csv_->flush()) {
                complain(err_, "%s; no chip was touched", csv_->error().c_str());
                return exit_output_failed;
            }
        }
        return exit_ok;
    }

    // Takes the ledger's lock and reads what other runs added meanwhile.  False when Ctrl-C
    // came while another run held it, or the ledger cannot be read (the run then stops).
    bool lock_ledger() {
        if (!ledger_)
            return !stopping();
        std::string error;
        if (!ledger_->lock(interrupted, &error)) {
            if (!interrupted()) {
                complain(err_, "%s", error.c_str());
                log_failed_ = true;
            }
            stopped_ = true;
            return false;
        }
        if (!ledger_->refresh(&error)) {
            complain(err_, "%s; stopping", error.c_str());
            ledger_->unlock();
            stopped_ = true;
            bad_ledger_ = true;
            return false;
        }
        for (const auto &[serial, mark] : ledger_->marks())
            take_number_of(serial);
        return true;
    }

    void unlock_ledger() {
        if (ledger_)
            ledger_->unlock();
    }

    // A serial number a chip holds, or reports on the bus, is never given to another.
    void take_number_of(const std::string &serial) {
        if (const auto number = batch_.number_of(serial))
            numbers_.take(*number);
    }

    // A chip that is not chosen: the serial number its record holds, or the one the bus shows
    // when it cannot be read (another program holds it).
    void count_in(const usb_path &path, const std::string &bus_serial) {
        take_number_of(bus_serial);
        ZQ_STATUS status = ZQ_SUCCESS;
        std::string why;
        std::string serial = bus_serial;
        if (const auto chip = open_chip_at(path, &listing_, &status, &why)) {
            if (const auto record = read_record(*chip, &status))
                serial = zq::record::GetStringDescriptorUtf8(*record, StringSlot::kSerialNumber);
        }
        take_number_of(serial);
        census_[path] = serial;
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
        const char *mode = run_.check_boards ? " (verify: nothing is written)"
                           : run_.dry_run    ? " (dry run: nothing is written)"
                                             : "";
        if (!show_table_) {
            if (run_.wait)
                std::fprintf(err_, "provision: %s; serial numbers from %s%s\n", what.c_str(),
                             batch_.start().c_str(), mode);
            return;
        }
        out_.print("provision: %s; serial numbers from %s%s\n", what.c_str(), batch_.start().c_str(), mode);
        out_.put(table_heading());
        out_.flush();
    }

    // Opens the chip and reads its record.  Another station may hold the chip for a moment
    // while it reads the records on the bus: a busy chip is tried again for a while.
    surveyed_chip survey(const usb_path &path) {
        surveyed_chip surveyed;
        surveyed.path = path;
        ZQ_STATUS status = ZQ_SUCCESS;
        std::string why;
        for (int attempt = 0; attempt < 100 && !stopping(); ++attempt) {
            surveyed.chip = open_chip_at(path, &listing_, &status, &why);
            if (surveyed.chip || status != ZQ_DEVICE_BUSY)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!surveyed.chip) {
            surveyed.failure = failed_entry(path, status, why);
            return surveyed;
        }
        surveyed.record = read_record(*surveyed.chip, &status);
        if (!surveyed.record) {
            surveyed.failure = failed_entry(path, cause(*surveyed.chip, status), "cannot read the record");
            surveyed.chip.reset();
            return surveyed;
        }
        surveyed.old_serial =
            zq::record::GetStringDescriptorUtf8(*surveyed.record, StringSlot::kSerialNumber);
        take_number_of(*surveyed.old_serial);
        census_[path] = *surveyed.old_serial;
        return surveyed;
    }

    // Another chip on the bus whose record (or, unread, whose bus serial) holds `serial`.
    std::optional<usb_path> other_holder(const usb_path &path, const std::string &serial) const {
        for (const auto &[place, held] : census_)
            if (held == serial && !(place == path))
                return place;
        return std::nullopt;
    }

    // The template with a serial number; none (the reason in *why) when it does not fit.
    std::optional<ConfigRecord> template_with(const std::string &serial, std::string *why) const {
        ConfigRecord record = template_;
        if (!zq::record::PutStringDescriptorUtf8(record, StringSlot::kSerialNumber, serial, why))
            return std::nullopt;
        return record;
    }

    // What becomes of a surveyed chip: skipped, repaired, kept, planned, programmed or failed.
    provision_entry settle(surveyed_chip &chip) {
        if (chip.failure)
            return *chip.failure;
        provision_entry entry;
        entry.path = format_usb_path(chip.path);
        entry.old_serial = chip.old_serial;
        const std::string &held = *chip.old_serial;
        const auto holder = other_holder(chip.path, held);
        // Of two boards holding one number the one with the lower path keeps it.
        const bool shared = holder && path_before(*holder, chip.path);
        if (batch_.number_of(held) && !shared) {
            std::string why;
            const auto wanted = template_with(held, &why);
            const auto mark = ledger_ ? ledger_->mark_of(held) : std::nullopt;
            if (mark && !confirmed(*mark))
                why = "its last write (ledger: " + mark->result + ") was never verified";
            else if (wanted && *wanted == *chip.record) {
                entry.result = provision_result::skipped;
                entry.message = "already numbered in this batch and holds the template";
                return entry;
            } else if (wanted)
                why = "its record differs from the template: " + differences_text(*wanted, *chip.record);
            entry.new_serial = held;
            entry.message = "keeps its number; " + why;
            if (run_.dry_run) {
                entry.result = provision_result::planned;
                return entry;
            }
            write(*chip.chip, provision_result::repaired, &entry);
            return entry;
        }
        const auto mark = ledger_ ? ledger_->mark_of(held) : std::nullopt;
        const bool numbered_before = !shared && (batch_.before_start(held) || (mark && confirmed(*mark)));
        if (numbered_before && !run_.renumber) {
            entry.result = provision_result::kept;
            entry.status = other_series_status;
            entry.message = "numbered in another series (" + held +
                            "): left alone; --renumber gives it a number of this batch";
            entry.exit_code = exit_mismatch;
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
        if (shared)
            entry.message = "the board at " + format_usb_path(*holder) + " holds " + held + " too";
        if (run_.dry_run) {
            entry.result = provision_result::planned;
            return entry;
        }
        write(*chip.chip, provision_result::programmed, &entry);
        return entry;
    }

    // --verify: the board's record against the template with its own serial number, its number
    // against the batch, the other boards and the ledger.
    provision_entry check(const surveyed_chip &chip) const {
        if (chip.failure)
            return *chip.failure;
        provision_entry entry;
        entry.path = format_usb_path(chip.path);
        entry.old_serial = chip.old_serial;
        const std::string &held = *chip.old_serial;
        std::vector<std::pair<const char *, std::string>> problems; // status, what
        if (!batch_.number_of(held))
            problems.emplace_back(serial_differs_status,
                                  held + " is no serial number of the batch from " + batch_.start());
        else if (const auto holder = other_holder(chip.path, held))
            problems.emplace_back(serial_differs_status,
                                  "the board at " + format_usb_path(*holder) + " holds " + held + " too");
        std::string why;
        if (const auto wanted = template_with(held, &why); !wanted)
            problems.emplace_back(serial_differs_status, why);
        else if (*wanted != *chip.record)
            problems.emplace_back(record_differs_status, "the record differs from the template: " +
                                                             differences_text(*wanted, *chip.record));
        if (ledger_ && batch_.number_of(held)) {
            const auto mark = ledger_->mark_of(held);
            if (!mark)
                problems.emplace_back(ledger_differs_status, "the ledger does not record " + held);
            else if (!confirmed(*mark))
                problems.emplace_back(ledger_differs_status,
                                      "the ledger records " + held + " as " + mark->result);
        }
        if (problems.empty()) {
            entry.result = provision_result::verified;
            return entry;
        }
        entry.status = problems.front().first;
        for (const auto &[status, what] : problems)
            entry.message += (entry.message.empty() ? "" : "; ") + what;
        entry.exit_code = exit_mismatch;
        return entry;
    }

    // Writes the record with the entry's serial number, reads it back and compares.  With a
    // ledger the number is recorded as reserved before the record goes out.
    void write(const open_chip &chip, provision_result success, provision_entry *entry) {
        std::string why;
        const auto record = template_with(*entry->new_serial, &why);
        if (!record) {
            entry->status = "ZQ_BAD_ARGUMENT";
            entry->message = "the serial number does not fit the record: " + why;
            entry->exit_code = exit_usage;
            return;
        }
        if (ledger_) {
            provision_entry reserved = *entry;
            reserved.result = provision_result::reserved;
            reserved.time = std::chrono::system_clock::now();
            if (!ledger_->append(log_line(reserved, context_), &why)) {
                entry->status = ledger_failed_status;
                entry->message = why + "; nothing was written";
                entry->exit_code = exit_output_failed;
                log_failed_ = true;
                stopped_ = true;
                return;
            }
        }
        // The library sends as many bytes as the length word names: hand it a whole buffer.
        std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0);
        const auto image = record->Image();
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
        if (*back != *record) {
            entry->status = record_differs_status;
            entry->message = "the record read back differs from the one written";
            entry->detail = differences_text(*record, *back);
            entry->exit_code = exit_mismatch;
            return;
        }
        entry->result = success;
    }

    // Why a request failed: ZQ_DEVICE_GONE when the chip is no longer on the bus, whatever
    // status the request ended with.
    ZQ_STATUS cause(const open_chip &chip, ZQ_STATUS status) {
        const bool gone = list_chips(&listing_, nullptr) &&
                          std::none_of(listing_.begin(), listing_.end(), [&](const listed_chip &listed) {
                              return listed.open_handle == chip.handle() && listed.path == chip.chip().path;
                          });
        return gone ? ZQ_DEVICE_GONE : status;
    }

    void fail(const open_chip &chip, ZQ_STATUS status, const std::string &what, provision_entry *entry) {
        const provision_entry failed =
            failed_entry(chip.chip().path.value_or(usb_path{}), cause(chip, status), what);
        entry->result = provision_result::failed;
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
        entry.detail = request_status_text(status);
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

    // Shows the entry at once (table row, CSV row, ledger line) and keeps it for the summary.
    void report(provision_entry entry) {
        entry.time = std::chrono::system_clock::now();
        if (entry.result == provision_result::failed || entry.result == provision_result::kept)
            complain(err_, "%s: %s%s%s", entry.path.c_str(), entry.message.c_str(),
                     entry.detail.empty() ? "" : ": ", entry.detail.c_str());
        if (show_table_) {
            out_.put(table_row(entry));
            if (!out_.flush())
                stopped_ = true; // nobody sees the results any more: program no further chip
        } else if (run_.wait) {
            std::fputs(table_row(entry).c_str(), err_);
        }
        if (csv_ && !csv_->failed()) {
            csv_->put(csv_row(entry, context_));
            if (!csv_->flush()) {
                complain(err_, "%s; stopping, since the labels would miss boards", csv_->error().c_str());
                stopped_ = true;
                log_failed_ = true;
            }
        }
        if (ledger_ && !run_.dry_run && !run_.check_boards && entry.status != ledger_failed_status) {
            std::string error;
            if (!ledger_->append(log_line(entry, context_), &error)) {
                complain(err_, "%s; stopping, since what went onto the boards is no longer recorded",
                         error.c_str());
                stopped_ = true;
                log_failed_ = true;
            }
        }
        if ((entry.result == provision_result::failed || entry.result == provision_result::kept) &&
            first_failure_ == exit_ok)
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
        else if (bad_ledger_)
            code = exit_bad_input;
        else if (stopped_by_signal)
            code = exit_interrupted;
        if (run_.json) {
            json doc = json::object();
            doc["serial_start"] = batch_.start();
            doc["template"] = context_.template_name;
            doc["template_sha256"] = context_.template_sha256;
            doc["station"] = context_.station;
            doc["dry_run"] = run_.dry_run;
            doc["verify"] = run_.check_boards;
            doc["ledger"] = run_.log.empty() ? json(nullptr) : json(run_.log);
            doc["interrupted"] = stopped_by_signal;
            doc["chips"] = json::array();
            for (const auto &entry : entries_)
                doc["chips"].push_back(entry_json(entry));
            doc["summary"] = {{"programmed", summary.programmed},
                              {"skipped", summary.skipped},
                              {"planned", summary.planned},
                              {"failed", summary.failed},
                              {"not_reached", summary.not_reached},
                              {"repaired", summary.repaired},
                              {"kept", summary.kept},
                              {"verified", summary.verified}};
            doc["exit_status"] = code;
            out_.put(doc.dump(2) + "\n");
        } else {
            out_.print("provision: %s%s\n", summary_text(summary).c_str(),
                       stopped_by_signal ? " (stopped by Ctrl-C)" : "");
            if (run_.log.empty() && !run_.check_boards)
                out_.print("provision: numbers were checked only against the boards on the bus; give every "
                           "run and station the same --log FILE so that a number is never given twice\n");
        }
        if (csv_ && !csv_->finish() && !log_failed_) {
            complain(err_, "%s", csv_->error().c_str());
            code = exit_output_failed;
        }
        return code;
    }

    const invocation &run_;
    const serial_batch &batch_;
    const ConfigRecord template_;
    const provision_context context_;
    serial_dispenser numbers_;
    output_stream &out_;
    FILE *err_;
    std::unique_ptr<provision_ledger> ledger_;
    // The bus as last listed, shared by the opens that follow (a change makes the next open
    // list it afresh).
    std::vector<listed_chip> listing_;
    std::unique_ptr<output_stream> csv_;
    // The serial number each chip on the bus holds (its record's, or the bus's when unread).
    std::map<usb_path, std::string, bool (*)(const usb_path &, const usb_path &)> census_{path_before};
    const bool show_table_;
    std::vector<provision_entry> entries_;
    int first_failure_ = exit_ok;
    bool stopped_ = false;
    bool log_failed_ = false;
    bool bad_ledger_ = false;
};

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "unknown host";
    return name;
}

} // namespace

int run_provision(const invocation &run, output_stream &out, FILE *err) {
    std::string error;
    const auto batch = serial_batch::parse(run.serial_start, &error);
    if (!batch) {
        complain(err, "--serial-start: %s; no chip was touched", error.c_str());
        return exit_usage;
    }
    const auto bytes = read_input_file(run.input, template_limit, &error);
    if (!bytes) {
        complain(err, "%s; no chip was touched", error.c_str());
        return exit_bad_input;
    }
    const std::string name = input_name(run.input);
    if (bytes->size() > template_limit) {
        complain(err, "%s is not a configuration record: it is larger than %zu bytes; no chip was touched",
                 name.c_str(), template_limit);
        return exit_bad_input;
    }
    auto record = parse_record(*bytes, name, &error);
    if (!record) {
        complain(err, "%s; no chip was touched", error.c_str());
        return exit_bad_input;
    }
    // Every serial of the batch has the start's length: if the start fits, they all do.
    ConfigRecord tried = *record;
    if (!zq::record::PutStringDescriptorUtf8(tried, StringSlot::kSerialNumber, batch->start(), &error)) {
        complain(err, "%s has no room for the serial number %s: %s; no chip was touched", name.c_str(),
                 batch->start().c_str(), error.c_str());
        return exit_bad_input;
    }
    provision_context context;
    context.serial_start = batch->start();
    context.template_name = name;
    context.template_sha256 = sha256_text(*bytes);
    context.station = run.station.empty() ? host_name() : run.station;
    context.tool_version = std::string("zq312ctl ") + ZQ_TOOL_VERSION;
    provisioner batch_run(run, *batch, std::move(*record), std::move(context), out, err);
    return run.wait ? batch_run.wait_mode() : batch_run.batch_mode();
}

} // namespace zqtools
