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
constexpr uint16_t fifo_buffer_count = 32;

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
    std::vector<const listed_chip *> matches;
    for (const auto &chip : chips)
        if (selection_matches(selection, chip))
            matches.push_back(&chip);
    if (matches.empty()) {
        const size_t n = chips.size();
        std::string range;
        if (selection.kind == chip_selection::by::index)
            range = n == 1 ? " (index 0)" : " (index 0 to " + std::to_string(n - 1) + ")";
        complain(err, "no chip %s: %zu chip%s found%s; 'zq312ctl list' shows them",
                 selection_text(selection).c_str(), n, n == 1 ? "" : "s", range.c_str());
        explain_access_problems(err);
        *exit_code = exit_no_device;
        return std::nullopt;
    }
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

} // namespace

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
        return false;
    }
    chips->clear();
    std::vector<device_access::listed_identity> identities;
    for (uint32_t i = 0; i < count; ++i) {
        listed_chip chip;
        char serial[32] = {}, product[32] = {};
        if (ZQ_GetDeviceInfoDetail(i, &chip.status_bits, nullptr, &chip.vid_pid, nullptr, serial, product,
                                   &chip.open_handle) != ZQ_SUCCESS)
            break; // the list shrank meanwhile
        chip.index = i;
        chip.serial.assign(serial, strnlen(serial, sizeof serial));
        chip.product.assign(product, strnlen(product, sizeof product));
        identities.push_back({chip.vid_pid, chip.serial});
        chips->push_back(std::move(chip));
    }
    const auto paths = device_access::locate_listed_chips(identities);
    for (size_t i = 0; i < chips->size(); ++i)
        (*chips)[i].path = paths[i];
    return true;
}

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
    if (status_bits & ZQ_DEVICE_SUPER_SPEED)
        return "SuperSpeed";
    if (status_bits & ZQ_DEVICE_HIGH_SPEED)
        return "high speed";
    return "full speed";
}

open_chip::~open_chip() {
    ZQ_Close(handle_);
}

std::unique_ptr<open_chip> open_selected_chip(const chip_selection &selection, bool fifo_mode, FILE *err,
                                              int *exit_code) {
    const auto chip = find_selected(selection, err, exit_code);
    if (!chip)
        return nullptr;
    if (fifo_mode) {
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
    const ZQ_STATUS status =
        ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(chip->index)), ZQ_MATCH_INDEX, &handle);
    if (status != ZQ_SUCCESS) {
        complain(err, "cannot open %s%s: %s", describe_chip(*chip).c_str(), fifo_mode ? " in FIFO mode" : "",
                 status_text(status).c_str());
        if (status == ZQ_NO_SUCH_DEVICE)
            explain_access_problems(err);
        *exit_code = status == ZQ_NO_SUCH_DEVICE ? exit_no_device : exit_device_error;
        return nullptr;
    }
    return std::make_unique<open_chip>(handle, *chip);
}

std::unique_ptr<open_chip> open_chip_at(const usb_path &path, ZQ_STATUS *status, std::string *why) {
    constexpr int attempts = 3;
    const std::string where = format_usb_path(path);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::vector<listed_chip> chips;
        if (!list_chips(&chips, nullptr)) {
            *status = ZQ_INTERNAL_FAILURE;
            *why = "the library cannot list the chips";
            return nullptr;
        }
        const auto found = std::find_if(chips.begin(), chips.end(),
                                        [&](const listed_chip &chip) { return chip.path == path; });
        if (found == chips.end()) {
            *status = ZQ_DEVICE_GONE;
            *why = "no chip at " + where + " any more";
            return nullptr;
        }
        ZQ_HANDLE handle = nullptr;
        *status = ZQ_Create(reinterpret_cast<void *>(static_cast<uintptr_t>(found->index)), ZQ_MATCH_INDEX,
                            &handle);
        if (*status != ZQ_SUCCESS) {
            *why = "cannot open the chip";
            // A chip that left while it was being opened fails with whatever the open met.
            if (list_chips(&chips, nullptr) &&
                std::none_of(chips.begin(), chips.end(),
                             [&](const listed_chip &chip) { return chip.path == path; }))
                *status = ZQ_DEVICE_GONE;
            return nullptr;
        }
        auto opened = std::make_unique<open_chip>(handle, *found);
        if (list_chips(&chips, nullptr)) {
            const auto mine = std::find_if(chips.begin(), chips.end(), [&](const listed_chip &chip) {
                return chip.open_handle == handle;
            });
            if (mine != chips.end() && mine->path == path)
                return opened;
        }
        // Another chip took the position meanwhile: try again with a fresh list.
    }
    *status = ZQ_NO_SUCH_DEVICE;
    *why = "the chip at " + where + " cannot be told apart from others while chips come and go";
    return nullptr;
}

std::optional<zq::record::ConfigRecord> read_chip_record(const open_chip &chip, FILE *err, int *exit_code) {
    // The library writes as many bytes as the chip's length word names, at most a whole record.
    std::vector<uint8_t> buffer(ZQ_CONFIG_RECORD_SIZE, 0);
    const ZQ_STATUS status = ZQ_GetChipConfiguration(chip.handle(), buffer.data());
    if (status != ZQ_SUCCESS) {
        complain(err, "cannot read the configuration record of %s: %s", describe_chip(chip.chip()).c_str(),
                 request_status_text(status).c_str());
        *exit_code = exit_device_error;
        return std::nullopt;
    }
    std::string error;
    auto record = zq::record::ConfigRecord::FromImage(buffer, &error);
    if (!record) {
        complain(err, "the configuration record of %s is not valid: %s", describe_chip(chip.chip()).c_str(),
                 error.c_str());
        *exit_code = exit_device_error;
    }
    return record;
}

void explain_access_problems(FILE *err) {
    const std::string hint = device_access::access_hint(device_access::find_inaccessible_chips());
    if (!hint.empty())
        std::fprintf(err, "zq312ctl: %s", hint.c_str());
}

} // namespace zqtools
