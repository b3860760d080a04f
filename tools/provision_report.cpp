// SPDX-License-Identifier: MIT
#include "tools/provision_report.h"

#include <cstdio>

#include "tools/time_text.h"

namespace zqtools {
namespace {

// Turns one provisioning entry into its printed forms: a JSON object, a ledger line, a CSV row and
// a table row. The ledger line is the JSON object with the batch context added, so a field added
// to the object also reaches the ledger. Counting is separate: entries are tallied by result into
// a summary, which is then put into words. No state is kept between calls, so headings and rows
// are joined by the caller.
json optional_text(const std::optional<std::string> &text) {
    return text ? json(*text) : json(nullptr);
}

// Text as wide as the column or wider is not cut but gets one space, so neighbouring cells never
// run together. "1-2.3" in a column of 12 gets seven spaces.
std::string column(const std::string &text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

} // namespace

// There is no default case, so a compiler that warns about unhandled enumerators can point here
// when one is added. A value outside the enum also reads "failed".
const char *result_name(provision_result result) {
    switch (result) {
    case provision_result::programmed:
        return "programmed";
    case provision_result::skipped:
        return "skipped";
    case provision_result::planned:
        return "planned";
    case provision_result::repaired:
        return "repaired";
    case provision_result::kept:
        return "kept";
    case provision_result::verified:
        return "verified";
    case provision_result::reserved:
        return "reserved";
    case provision_result::failed:
        break;
    }
    return "failed";
}

// A serial that is absent becomes null, which keeps it distinct from an empty string. The entry's
// detail and exit_code are left out.
json entry_json(const provision_entry &entry) {
    json j = json::object();
    j["time"] = time_text(entry.time);
    j["path"] = entry.path;
    j["old_serial"] = optional_text(entry.old_serial);
    j["new_serial"] = optional_text(entry.new_serial);
    j["result"] = result_name(entry.result);
    j["status"] = entry.status;
    j["message"] = entry.message;
    return j;
}

std::string log_line(const provision_entry &entry, const provision_context &context) {
    json j = entry_json(entry);
    j["serial_start"] = context.serial_start;
    j["template"] = context.template_name;
    j["template_sha256"] = context.template_sha256;
    j["station"] = context.station;
    j["tool_version"] = context.tool_version;
    // Dumped without an indent, the object stays on one line, and a line break inside a message is
    // escaped; one ledger line therefore holds exactly one entry.
    return j.dump();
}

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line end, its quotes doubled.
std::string csv_field(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    // For example, the text a,"b comes out as "a,""b".
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

// The column order here must match the order in which csv_row joins its fields.
std::string csv_heading() {
    return "path,old_serial,new_serial,result,status,time,template_sha256\r\n";
}

// An absent serial becomes an empty field. The result goes in unquoted because result_name returns
// only plain words.
std::string csv_row(const provision_entry &entry, const provision_context &context) {
    return csv_field(entry.path) + "," + csv_field(entry.old_serial.value_or("")) + "," +
           csv_field(entry.new_serial.value_or("")) + "," + result_name(entry.result) + "," +
           csv_field(entry.status) + "," + time_text(entry.time) + "," + context.template_sha256 + "\r\n";
}

std::string table_heading() {
    // The widths 12, 20, 20 and 12 must be the same in table_row, or the headings drift from their
    // columns.
    return column("PATH", 12) + column("OLD SERIAL", 20) + column("NEW SERIAL", 20) + column("RESULT", 12) +
           "STATUS\n";
}

// "?" marks an old serial that was not read, "-" a chip that got no new one.
std::string table_row(const provision_entry &entry) {
    std::string row = column(entry.path, 12) + column(entry.old_serial.value_or("?"), 20) +
                      column(entry.new_serial.value_or("-"), 20) + column(result_name(entry.result), 12) +
                      entry.status;
    // For a programmed or verified chip the message is dropped, since the result already tells the
    // outcome.
    if (!entry.message.empty() && entry.result != provision_result::programmed &&
        entry.result != provision_result::verified)
        row += "  " + entry.message;
    return row + "\n";
}

provision_summary summarize(const std::vector<provision_entry> &entries, size_t not_reached) {
    provision_summary summary;
    for (const auto &entry : entries) {
        switch (entry.result) {
        case provision_result::programmed:
            ++summary.programmed;
            break;
        case provision_result::skipped:
            ++summary.skipped;
            break;
        case provision_result::planned:
            ++summary.planned;
            break;
        case provision_result::failed:
            ++summary.failed;
            break;
        case provision_result::repaired:
            ++summary.repaired;
            break;
        case provision_result::kept:
            ++summary.kept;
            break;
        case provision_result::verified:
        case provision_result::reserved: // never reported: the ledger's line before a write
            // A reserved entry adds 0 here, so it appears in no count.
            summary.verified += entry.result == provision_result::verified ? 1 : 0;
            break;
        }
    }
    summary.not_reached = not_reached;
    return summary;
}

// Counts of zero are left out and the rest keep the fixed order below: two repaired and one not
// reached give "2 repaired, 1 not reached". When every count is zero the text is "no chip".
std::string summary_text(const provision_summary &summary) {
    std::string text;
    const auto add = [&](size_t count, const char *what) {
        if (count == 0)
            return;
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(summary.programmed, "programmed");
    add(summary.repaired, "repaired");
    add(summary.planned, "planned");
    add(summary.skipped, "skipped");
    add(summary.verified, "verified");
    add(summary.kept, "kept (numbered in another series)");
    add(summary.failed, "failed");
    add(summary.not_reached, "not reached");
    return text.empty() ? "no chip" : text;
}

} // namespace zqtools
