// SPDX-License-Identifier: MIT
// zq312ctl list: the chips on the bus, as text or one JSON document.
#include <string>

#include "config_record/record_json.h"
#include "tools/chip_access.h"
#include "tools/chip_json.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

// The chip's record, or the message why not (printed on err as well).
std::optional<zq::record::ConfigRecord> record_of(const listed_chip &chip, FILE *err, std::string *why) {
    // A fresh selection goes by index, so setting the index is enough to name the chip.
    chip_selection selection;
    selection.index = chip.index;
    // The exit code stays in this function; run_list sets its own result when no record comes
    // back.
    int exit_code = exit_ok;
    auto opened = open_selected_chip(selection, false, err, &exit_code);
    auto record = opened ? read_chip_record(*opened, err, &exit_code) : std::nullopt;
    if (!record)
        *why = "the record of " + describe_chip(chip) + " cannot be read (see the messages above)";
    return record;
}

} // namespace

// A failed listing ends the command at once, while an empty list is a valid answer: it gets an
// explanation on err and still returns exit_ok.
int run_list(const invocation &run, output_stream &out, FILE *err) {
    std::vector<listed_chip> chips;
    if (!list_chips(&chips, err))
        return exit_device_error;
    if (chips.empty())
        explain_access_problems(err);
    int result = exit_ok;
    if (run.json) {
        json doc = json::object();
        doc["chips"] = json::array();
        for (const auto &chip : chips) {
            json entry = chip_json(chip);
            if (run.records) {
                std::string why;
                if (auto record = record_of(chip, err, &why)) {
                    entry["record"] = record_json(*record);
                } else {
                    // One unreadable record does not end the list. The chip keeps its entry, with
                    // null and the reason in place of the record, and only the exit status
                    // changes.
                    entry["record"] = nullptr;
                    entry["record_error"] = why;
                    result = exit_device_error;
                }
            }
            doc["chips"].push_back(std::move(entry));
        }
        // Printed once at the end, so that the output is a single JSON document.
        out.put(doc.dump(2) + "\n");
        return result;
    }
    out.print("%zu ZQ312 chip%s\n", chips.size(), chips.size() == 1 ? "" : "s");
    for (const auto &chip : chips) {
        if (out.failed())
            break; // nobody reads on (a closed pipe) or the disk is full: stop asking the chips
        // The upper half of vid_pid is the vendor and the lower half the product: 0x12345678
        // prints as "1234:5678".
        out.print("%u: %04x:%04x at %s  serial \"%s\"  product \"%s\"  %s%s\n", chip.index,
                  chip.vid_pid >> 16, chip.vid_pid & 0xFFFF,
                  chip.path ? format_usb_path(*chip.path).c_str() : "?", chip.serial.c_str(),
                  chip.product.c_str(), speed_name(chip.status_bits),
                  (chip.status_bits & ZQ_DEVICE_IN_USE) ? "  (in use)" : "");
        if (run.records) {
            std::string why;
            if (auto record = record_of(chip, err, &why))
                out.put(zq::record::RecordToJson(*record));
            else
                result = exit_device_error;
        }
    }
    return result;
}

} // namespace zqtools
