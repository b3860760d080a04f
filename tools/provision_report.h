// SPDX-License-Identifier: MIT
// What 'zq312ctl provision' reports for each chip: where it is, the serial number it held and
// the one it got, the result and the library's status.  One entry becomes a table row, a JSON
// object of the report (tools/schemas/zq312ctl-provision.schema.json) and a line of the log
// (zq312ctl-provision-log.schema.json).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/chip_json.h"
#include "tools/exit_codes.h"

namespace zqtools {

enum class provision_result {
    programmed, // written, read back and found equal
    skipped,    // it already holds a serial number of the batch and exactly the template
    planned,    // --dry-run: what it would get
    failed,
    repaired, // it held a number of the batch but not the template: written again, number kept
    kept,     // it holds a number of another series: left alone (--renumber gives it a new one)
    verified, // --verify: its record equals the template, its number the ledger's
    reserved, // ledger only: the number is taken before the record goes out
};

// The status of a read-back that differs from what was written (no library call failed).
inline constexpr const char *record_differs_status = "RECORD_DIFFERS";
// The status of a chip that found the batch's numbers used up.
inline constexpr const char *numbers_used_up_status = "NUMBERS_USED_UP";
// The status of a board numbered in another series, left alone.
inline constexpr const char *other_series_status = "OTHER_SERIES";
// The number could not be reserved in the ledger: nothing was written.
inline constexpr const char *ledger_failed_status = "LEDGER_FAILED";
// --verify: the ledger does not record the board's number as verified on a board.
inline constexpr const char *ledger_differs_status = "LEDGER_DIFFERS";
// --verify: the board's number is none of the batch, or another board holds it too.
inline constexpr const char *serial_differs_status = "SERIAL_DIFFERS";

struct provision_entry {
    std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
    std::string path;                      // "1-2.3"
    std::optional<std::string> old_serial; // the record's serial before; none when unread
    std::optional<std::string> new_serial; // the one written (or planned)
    provision_result result = provision_result::failed;
    std::string status = "ZQ_SUCCESS"; // a library status name, or one of the two above
    std::string message;               // what failed, or why it was skipped
    std::string detail;                // for the message on standard error: the status explained
    int exit_code = exit_ok;           // what this chip means for the exit status
};

const char *result_name(provision_result result); // "programmed", ...

json entry_json(const provision_entry &entry);

// What every ledger line and CSV row tells besides the board: the batch, the template (its
// name and the SHA-256 of its bytes), the station and the tool's version.
struct provision_context {
    std::string serial_start;
    std::string template_name;
    std::string template_sha256; // 64 lower-case hex digits
    std::string station;         // --station, default the host name
    std::string tool_version;
};

// A ledger line: the entry with its context, and no newline.
std::string log_line(const provision_entry &entry, const provision_context &context);

// The CSV file for a label printer: the heading line, and one row an entry (both with CRLF
// line ends, as RFC 4180 has it).
std::string csv_heading();
std::string csv_row(const provision_entry &entry, const provision_context &context);

std::string table_heading();
std::string table_row(const provision_entry &entry);

struct provision_summary {
    size_t programmed = 0, skipped = 0, planned = 0, failed = 0;
    size_t repaired = 0, kept = 0, verified = 0;
    size_t not_reached = 0; // chips a Ctrl-C left alone
};
provision_summary summarize(const std::vector<provision_entry> &entries, size_t not_reached);
// "3 programmed, 1 skipped, 1 failed"
std::string summary_text(const provision_summary &summary);

} // namespace zqtools
