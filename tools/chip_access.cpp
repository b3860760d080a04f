// SPDX-License-Identifier: MIT
#include "tools/chip_access.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "device_access/access_hint.h"
#include "device_access/bus_locations.h"
#include "tools/exit_codes.h"
#include "tools/request_status_text.h"
#include "tools/status_text.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

// The FIFO channel's pipes: 1 MiB buffers, 32 of them a direction (fewer, larger transfers:
// less CPU per byte moved than with small buffers).
constexpr uint32_t fifo_buffer_size = 1024 * 1024;
// 32 buffers of 1 MiB come to 32 MiB for a direction and 64 MiB for both.
constexpr uint16_t fifo_buffer_count = 32;

// Gives the words that follow "no chip" in a message, such as "no chip at index 3: 2 chips found
// (index 0 to 1)".
std::string selection_text(const chip_selection &selection) {
    switch (selection.kind) {
    case chip_selection::by::serial:
        return "with serial number \"" + selection.serial + "\"";
    case chip_selection::by::path:
        return "at USB path " + format_usb_path(selection.path);
    case chip_selection::by::index:
        break;
    }
    return "at index " + std::to_string(selection.index);
}

// The list position of the selected chip, or the exit code with the message printed.
std::optional<listed_chip> find_selected(const chip_selection &selection, FILE *err, int *exit_code) {
    // Always lists afresh, because the index in the result is only meaningful against the
    // library's current list, and open_selected_chip opens by that index.
    std::vector<listed_chip> chips;
    if (!list_chips(&chips, err)) {
        *exit_code = exit_device_error;
        return std::nullopt;
    }
    if (chips.empty()) {
        complain(err, "no ZQ312 chip found; check that it is plugged in and powered ('lsusb' lists it)");
        explain_access_problems(err);
        *exit_code = exit_no_device;
        return std::nullopt;
    }
    // These pointers refer into `chips`, which is not changed after this point; the return at the
    // end copies the chosen entry out before the vector goes away.
    std::vector<const listed_chip *> matches;
    for (const auto &chip : chips)
        if (selection_matches(selection, chip))
            matches.push_back(&chip);
    if (matches.empty()) {
        const size_t n = chips.size();
        std::string range;
        // The valid range helps only someone who gave an index: with 3 chips it reads "index 0 to
        // 2". There is at least one chip here, so n - 1 cannot wrap.
        if (selection.kind == chip_selection::by::index)
            range = n == 1 ? " (index 0)" : " (index 0 to " + std::to_string(n - 1) + ")";
        complain(err, "no chip %s: %zu chip%s found%s; 'zq312ctl list' shows them",
                 selection_text(selection).c_str(), n, n == 1 ? "" : "s", range.c_str());
        explain_access_problems(err);
        *exit_code = exit_no_device;
        return std::nullopt;
    }
    // Refused instead of guessed, since several chips can carry one serial number. The message
    // speaks of a serial because an index is unique in the list and a path names one port.
    if (matches.size() > 1) {
        complain(
            err,
            "%zu chips have the serial number \"%s\"; choose one with --index or --path ('zq312ctl list')",
            matches.size(), selection.serial.c_str());
        *exit_code = exit_usage;
        return std::nullopt;
    }
    return *matches.front();
}

std::string text_of(const char (&text)[ZQ_DEVICE_TEXT_SIZE]) {
    // strnlen bounds the read to the array, so a text that fills it without a terminating zero is
    // still taken correctly.
    return std::string(text, strnlen(text, sizeof text));
}

// Whether the chip just opened by its list position is the one `chips` lists there, without
// listing again: the library's list as the open left it shows the same chips in the same order
// with `handle` at that position, no other listed chip looks like it, and the device at its
// path is still that chip.  When not, the caller lists afresh.
bool opened_as_listed(const std::vector<listed_chip> &chips, const listed_chip &wanted, ZQ_HANDLE handle) {
    const auto alike = [&](const listed_chip &chip) {
        return chip.vid_pid == wanted.vid_pid && chip.serial == wanted.serial;
    };
    // Two chips with the same IDs and serial number, for instance both with an empty one, could
    // swap places without the comparison below noticing. In that case, or without a known path,
    // the quick check gives up and the caller lists again.
    if (!wanted.path || std::count_if(chips.begin(), chips.end(), alike) != 1)
        return false;
    // Walks the library's list until a query fails, and takes that failure as its end. With 3
    // chips listed, positions 0 to 2 must agree and the query for 3 must fail; failing already at
    // 2 means the list shrank, and the result is false.
    for (uint32_t i = 0;; ++i) {
        uint32_t vid_pid = 0;
        char serial[ZQ_DEVICE_TEXT_SIZE] = {};
        ZQ_HANDLE holder = nullptr;
        if (ZQ_GetDeviceInfoDetail(i, nullptr, nullptr, &vid_pid, nullptr, serial, nullptr, &holder) !=
            ZQ_SUCCESS)
            return i == chips.size() &&
                   device_access::chip_at_path_is(*wanted.path, {wanted.vid_pid, wanted.serial});
        const auto listed = std::find_if(chips.begin(), chips.end(),
                                         [&](const listed_chip &chip) { return chip.index == i; });
        // The last condition demands that `handle` is held at the wanted position and nowhere
        // else: it fails both when the wanted position has another holder and when another
        // position has this handle.
        if (listed == chips.end() || listed->vid_pid != vid_pid || listed->serial != text_of(serial) ||
            (i == wanted.index) != (holder == handle))
            return false;
    }
}

} // namespace

// A chip whose path could not be found has an empty optional, which equals no path, so it can be
// selected only by index or serial number.
bool selection_matches(const chip_selection &selection, const listed_chip &chip) {
    switch (selection.kind) {
    case chip_selection::by::serial:
        return chip.serial == selection.serial;
    case chip_selection::by::path:
        return chip.path == selection.path;
    case chip_selection::by::index:
        break;
    }
    return chip.index == selection.index;
}

bool list_chips(std::vector<listed_chip> *chips, FILE *err) {
    uint32_t count = 0;
    const ZQ_STATUS status = ZQ_CreateDeviceInfoList(&count);
    if (status != ZQ_SUCCESS) {
        if (err != nullptr)
            complain(err, "cannot list the chips: %s", status_text(status).c_str());
        // Returns before the vector is cleared, so a failed refresh leaves the caller's previous
        // listing in place.
        return false;
    }
    chips->clear();
    std::vector<device_access::listed_identity> identities;
    for (uint32_t i = 0; i < count; ++i) {
        listed_chip chip;
        // Zeroed anew for each chip, so no text is carried over from the one before.
        char serial[ZQ_DEVICE_TEXT_SIZE] = {}, product[ZQ_DEVICE_TEXT_SIZE] = {};
        // Stopping early still counts as success: the chips read so far are returned.
        if (ZQ_GetDeviceInfoDetail(i, &chip.status_bits, nullptr, &chip.vid_pid, nullptr, serial, product,
                                   &chip.open_handle) != ZQ_SUCCESS)
            break; // the list shrank meanwhile
        chip.index = i;
        chip.serial = text_of(serial);
        chip.product = text_of(product);
        // Grows in step with *chips, which is what lets paths[i] below be assigned to the chip at
        // i.
        identities.push_back({chip.vid_pid, chip.serial});
        chips->push_back(std::move(chip));
    }
    // All identities are resolved in one call, after the loop, because the library's details
    // contain no USB path.
    const auto paths = device_access::locate_listed_chips(identities);
    for (size_t i = 0; i < chips->size(); ++i)
        (*chips)[i].path = paths[i];
    return true;
}

// Leaves out what is not known: "chip 0 (serial ZQ0001)", "chip 0 (at 1-1)" or just "chip 0".
std::string describe_chip(const listed_chip &chip) {
    std::string text = "chip " + std::to_string(chip.index);
    std::string details;
    if (!chip.serial.empty())
        details = "serial " + chip.serial;
    if (chip.path)
        details += (details.empty() ? "at " : " at ") + format_usb_path(*chip.path);
    return details.empty() ? text : text + " (" + details + ")";
}

const char *speed_name(uint32_t status_bits) {
    // The faster flag is tested first and so wins if both are set; with neither, the chip is
    // reported as full speed.
    if (status_bits & ZQ_DEVICE_SUPER_SPEED)
        return "SuperSpeed";
    if (status_bits & ZQ_DEVICE_HIGH_SPEED)
        return "high speed";
    return "full speed";
}

// The object owns the handle from construction on. Copying is deleted in the class, so the handle
// is closed once, and code that uses handle() must not outlive the object.
open_chip::~open_chip() {
    ZQ_Close(handle_);
}

std::unique_ptr<open_chip> open_selected_chip(const chip_selection &selection, bool fifo_mode, FILE *err,
                                              int *exit_code) {
    const auto chip = find_selected(selection, err, exit_code);
    if (!chip)
        return nullptr;
    // The transfer parameters are set before ZQ_Create. A failure here needs no cleanup, as no
    // handle exists yet.
    if (fifo_mode) {
        // Value initialisation zeroes the fields that are not set below.
        ZQ_TRANSFER_PARAMS params{};
        params.wStructSize = sizeof params;
        params.fifo_mode = 1;
        params.in_params.buf_size = fifo_buffer_size;
        params.in_params.buf_count = fifo_buffer_count;
        params.out_params.buf_size = fifo_buffer_size;
        params.out_params.buf_count = fifo_buffer_count;
        const ZQ_STATUS status = ZQ_SetTransferParams(&params, 0);
        if (status != ZQ_SUCCESS) {
            complain(err, "cannot set up the FIFO channel: %s", status_text(status).c_str());
            *exit_code = exit_device_error;
            return nullptr;
        }
    }
    ZQ_HANDLE handle = nullptr;
    // ZQ_MATCH_INDEX makes the library read the pointer argument as a number, hence the casts: the
    // index itself is passed, not the address of one.
    const ZQ_STATUS status =
        ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(chip->index)), ZQ_MATCH_INDEX, &handle);
    if (status != ZQ_SUCCESS) {
        complain(err, "cannot open %s%s: %s", describe_chip(*chip).c_str(), fifo_mode ? " in FIFO mode" : "",
                 status_text(status).c_str());
        // Only this status leads to the access hint and to exit_no_device; other failures to open
        // count as device errors.
        if (status == ZQ_NO_SUCH_DEVICE)
            explain_access_problems(err);
        *exit_code = status == ZQ_NO_SUCH_DEVICE ? exit_no_device : exit_device_error;
        return nullptr;
    }
    return std::make_unique<open_chip>(handle, *chip);
}

std::unique_ptr<open_chip> open_chip_at(const usb_path &path, std::vector<listed_chip> *chips,
                                        ZQ_STATUS *status, std::string *why) {
    constexpr int attempts = 3;
    const auto at_path = [&](const listed_chip &chip) { return chip.path == path; };
    bool fresh = false; // *chips was listed here
    // The first pass normally trusts the caller's listing. Each later pass works on a list made
    // here, and the count bounds the retries on a bus that keeps changing.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto found = std::find_if(chips->begin(), chips->end(), at_path);
        // A path missing from an old listing is worth one refresh; missing from a fresh one, it is
        // final and reported as ZQ_DEVICE_GONE.
        if (found == chips->end() && !fresh) {
            fresh = true;
            if (!list_chips(chips, nullptr)) {
                *status = ZQ_INTERNAL_FAILURE;
                *why = "the library cannot list the chips";
                return nullptr;
            }
            // The search is repeated because list_chips clears the vector, which invalidates the
            // earlier iterator.
            found = std::find_if(chips->begin(), chips->end(), at_path);
        }
        if (found == chips->end()) {
            *status = ZQ_DEVICE_GONE;
            *why = "no chip at " + format_usb_path(path) + " any more";
            return nullptr;
        }
        // A copy, since relisting further down empties the vector that `found` points into.
        const listed_chip wanted = *found;
        ZQ_HANDLE handle = nullptr;
        *status = ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(wanted.index)), ZQ_MATCH_INDEX,
                            &handle);
        if (*status != ZQ_SUCCESS) {
            *why = "cannot open the chip";
            // Refreshes the caller's listing as well, so its next open starts from the current bus
            // even if this one fails.
            const bool listed = list_chips(chips, nullptr);
            // A chip before it that left since the listing moved it: try again where it is now.
            if (listed && !fresh) {
                // Example: the wanted chip was listed at position 1 and the chip at 0 was
                // unplugged, so opening 1 fails; the next pass finds the wanted chip at 0. With
                // `fresh` set, a second failure to open is returned to the caller.
                fresh = true;
                continue;
            }
            // A chip that left while it was being opened fails with whatever the open met.
            if (listed && std::none_of(chips->begin(), chips->end(), at_path))
                *status = ZQ_DEVICE_GONE;
            return nullptr;
        }
        if (opened_as_listed(*chips, wanted, handle))
            return std::make_unique<open_chip>(handle, wanted);
        // The bus changed since the listing: where is the chip that was opened?
        fresh = true;
        // After a fresh listing the handle itself tells which entry was opened. If that entry is
        // at the wanted path, the open was right after all and is kept, with the new position
        // stored in place of the old.
        if (list_chips(chips, nullptr)) {
            const auto mine = std::find_if(chips->begin(), chips->end(), [&](const listed_chip &chip) {
                return chip.open_handle == handle;
            });
            if (mine != chips->end() && mine->path == path)
                return std::make_unique<open_chip>(handle, *mine);
        }
        // Another chip took the position meanwhile: try again with the fresh list.
        ZQ_Close(handle);
    }
    *status = ZQ_NO_SUCH_DEVICE;
    *why =
        "the chip at " + format_usb_path(path) + " cannot be told apart from others while chips come and go";
    // Reached only when every attempt opened something that could not be confirmed; each such
    // handle has been closed by then.
    return nullptr;
}

std::optional<zq::record::ConfigRecord> read_chip_record(const open_chip &chip, FILE *err, int *exit_code) {
    // The library writes as many bytes as the chip's length word names, at most a whole record.
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0);
    // Uses the handle only for the call; the chip stays open and owned by the caller.
    const ZQ_STATUS status = ZQ_GetChipConfiguration(chip.handle(), buffer.data());
    if (status != ZQ_SUCCESS) {
        complain(err, "cannot read the configuration record of %s: %s", describe_chip(chip.chip()).c_str(),
                 request_status_text(status).c_str());
        *exit_code = exit_device_error;
        return std::nullopt;
    }
    std::string error;
    // Reading and decoding are separate steps with separate messages, though both failures give
    // exit_device_error. An invalid record leaves `record` empty, so the final return serves both
    // outcomes.
    auto record = zq::record::ConfigRecord::FromImage(buffer, &error);
    if (!record) {
        complain(err, "the configuration record of %s is not valid: %s", describe_chip(chip.chip()).c_str(),
                 error.c_str());
        *exit_code = exit_device_error;
    }
    return record;
}

void explain_access_problems(FILE *err) {
    // An empty hint means there is nothing to explain, and nothing is printed, which lets callers
    // use this after any failed search. No line end is added to the hint's text.
    const std::string hint = device_access::access_hint(device_access::find_inaccessible_chips());
    if (!hint.empty())
        std::fprintf(err, "zq312ctl: %s", hint.c_str());
}

} // namespace zqtools
