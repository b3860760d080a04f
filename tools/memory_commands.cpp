// SPDX-License-Identifier: MIT
// zq312ctl mem read, mem write and mem crc: the chip's memory window and its CRC register.
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/chip_access.h"
#include "tools/chip_json.h"
#include "tools/commands.h"
#include "tools/crc16.h"
#include "tools/exit_codes.h"
#include "tools/hex_dump.h"
#include "tools/input_file.h"
#include "tools/request_status_text.h"
#include "tools/status_text.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

// Moves bytes between the chip's memory and files, hex text or JSON, and checks them by CRC-16.
// Reads and writes both go through access(), which reports a failure itself, so its callers only
// return an exit status. What can be checked without the chip, such as the input's size and the
// address range, is checked before the chip is opened. The CRCs of mem read and mem write are
// computed here from the data, while mem crc asks the chip for its register.
constexpr size_t max_length = 65535; // the memory window moves at most this much in one call

// The bytes of a file ("-": standard input): 1 to 65535 of them.
std::optional<std::vector<uint8_t>> read_bytes(const std::string &path, FILE *err) {
    std::string error;
    // The reader hands back up to 65536 bytes here, one more than allowed, which is how the size
    // check below notices a longer file.
    std::optional<std::vector<uint8_t>> bytes = read_input_file(path, max_length, &error);
    if (!bytes) {
        complain(err, "%s", error.c_str());
        return std::nullopt;
    }
    if (bytes->empty() || bytes->size() > max_length) {
        complain(err, "%s holds %s bytes; the memory window takes 1 to %zu", input_name(path).c_str(),
                 bytes->size() > max_length ? "more than 65535" : "no", max_length);
        return std::nullopt;
    }
    return bytes;
}

// The vector's size is the transfer length in both directions, so for a read the caller must size
// it first; its contents are then overwritten in place.
bool access(const open_chip &chip, bool write, uint32_t address, std::vector<uint8_t> &bytes, FILE *err) {
    const ZQ_STATUS status = ZQ_AccessMemory(chip.handle(), write ? 1 : 0, address, bytes.data(),
                                             static_cast<uint32_t>(bytes.size()));
    if (status == ZQ_SUCCESS)
        return true;
    complain(err, "cannot %s %zu bytes %s address 0x%08X of %s: %s", write ? "write" : "read", bytes.size(),
             write ? "to" : "from", address, describe_chip(chip.chip()).c_str(),
             request_status_text(status).c_str());
    return false;
}

} // namespace

int run_memory_read(const invocation &run, output_stream &out, FILE *err) {
    // Checked before the chip is opened, so a refused command does not touch it.
    if (run.output == "-" && out.is_terminal()) {
        complain(err,
                 "raw bytes are binary: give --output FILE, send standard output to a file or pipe, or leave "
                 "--output out for a hex dump");
        return exit_usage;
    }
    int result = exit_ok;
    auto chip = open_selected_chip(run.chip, false, err, &result);
    if (!chip)
        return result;
    std::vector<uint8_t> bytes(run.length);
    if (!access(*chip, false, run.address, bytes, err))
        return exit_device_error;
    // Computed once over the bytes received; the JSON document, the message on err and the
    // comparison with the expected value all use it.
    const uint16_t crc = crc16_ccitt(bytes);
    if (run.json) {
        json doc = json::object();
        doc["address"] = run.address;
        doc["length"] = bytes.size();
        doc["crc"] = crc;
        doc["data"] = hex_digits(bytes);
        out.put(doc.dump() + "\n");
    } else if (run.output.empty()) {
        out.put(hex_dump(run.address, bytes));
    } else if (run.output == "-") {
        out.write(bytes.data(), bytes.size());
    } else {
        auto file = output_stream::to_file(run.output, true);
        file->write(bytes.data(), bytes.size());
        // Output that failed because its reader went away gets no message, but the exit status
        // still reports it.
        if (!file->finish()) {
            if (!file->reader_gone())
                complain(err, "%s", file->error().c_str());
            return exit_output_failed;
        }
    }
    // This line goes to err so that it cannot mix with raw bytes or a hex dump on standard output.
    if (!run.json)
        std::fprintf(err, "mem read: %zu bytes from 0x%08X, CRC-16 0x%04X\n", bytes.size(), run.address, crc);
    // Compared only after the data has been written out, so the bytes are there to look at even
    // when the CRC is wrong.
    if (run.expect_crc && *run.expect_crc != crc) {
        complain(err, "the data's CRC-16 is 0x%04X, not the expected 0x%04X", crc, *run.expect_crc);
        return exit_mismatch;
    }
    return exit_ok;
}

int run_memory_write(const invocation &run, output_stream &out, FILE *err) {
    std::vector<uint8_t> bytes;
    if (run.hex_data) {
        bytes = *run.hex_data;
    } else {
        auto file = read_bytes(run.input, err);
        if (!file)
            return exit_bad_input;
        bytes = std::move(*file);
    }
    // The sum is made in 64 bits because a 32-bit one would wrap and pass. From 0xFFFFFFF0, 16
    // bytes end exactly at the limit and are accepted, while 17 are refused.
    if (uint64_t{run.address} + bytes.size() > (uint64_t{1} << 32)) {
        complain(err, "%zu bytes from address 0x%08X run past the end of the chip's 32-bit address space",
                 bytes.size(), run.address);
        return exit_usage;
    }
    int result = exit_ok;
    auto chip = open_selected_chip(run.chip, false, err, &result);
    if (!chip)
        return result;
    const uint16_t written_crc = crc16_ccitt(bytes);
    if (!access(*chip, true, run.address, bytes, err))
        return exit_device_error;
    json doc = json::object();
    doc["address"] = run.address;
    doc["length"] = bytes.size();
    doc["crc"] = written_crc;
    // Stays null when no read-back is asked for, which sets "not checked" apart from a check that
    // failed.
    doc["read_back"] = nullptr;
    if (!run.verify) {
        if (run.json)
            out.put(doc.dump() + "\n");
        else
            out.print("mem write: %zu bytes to 0x%08X, CRC-16 0x%04X (not read back)\n", bytes.size(),
                      run.address, written_crc);
        return exit_ok;
    }
    // A second buffer, since the written bytes are still needed for the comparison.
    std::vector<uint8_t> back(bytes.size());
    if (!access(*chip, false, run.address, back, err))
        return exit_device_error;
    const uint16_t read_crc = crc16_ccitt(back);
    size_t first = 0;
    // The bound is tested first, so equal buffers stop at bytes.size() without reading past the
    // end.
    while (first < bytes.size() && bytes[first] == back[first])
        ++first;
    // Different data can share a 16-bit CRC, so the bytes must agree as well. Equal bytes give
    // equal CRCs, so a mismatch means `first` is below bytes.size(), and the message below may
    // index both buffers with it.
    const bool matches = read_crc == written_crc && first == bytes.size();
    if (run.json) {
        doc["read_back"] = json::object();
        doc["read_back"]["crc"] = read_crc;
        doc["read_back"]["matches"] = matches;
        // Given as an address, not an offset: a write to 0x1000 that differs in its fourth byte
        // reports 0x1003, as a number.
        doc["read_back"]["first_difference"] = matches ? json(nullptr) : json(run.address + first);
        out.put(doc.dump() + "\n");
    }
    if (!matches) {
        complain(
            err,
            "read back CRC-16 0x%04X differs from the written data's 0x%04X; the first different byte is at "
            "0x%08X (wrote 0x%02X, read 0x%02X)",
            read_crc, written_crc, static_cast<unsigned>(run.address + first), bytes[first], back[first]);
        return exit_mismatch;
    }
    if (!run.json)
        out.print("mem write: %zu bytes to 0x%08X, read back: CRC-16 0x%04X matches\n", bytes.size(),
                  run.address, written_crc);
    return exit_ok;
}

int run_memory_crc(const invocation &run, output_stream &out, FILE *err) {
    int result = exit_ok;
    auto chip = open_selected_chip(run.chip, false, err, &result);
    if (!chip)
        return result;
    uint16_t crc = 0;
    const ZQ_STATUS status = ZQ_GetChipCRC(chip->handle(), &crc);
    if (status != ZQ_SUCCESS) {
        complain(err, "cannot read the CRC register of %s: %s", describe_chip(chip->chip()).c_str(),
                 request_status_text(status).c_str());
        return exit_device_error;
    }
    // JSON carries the CRC as a decimal number; the text form has four hex digits with leading
    // zeros.
    if (run.json) {
        json doc = json::object();
        doc["crc"] = crc;
        out.put(doc.dump() + "\n");
    } else {
        out.print("0x%04X\n", crc);
    }
    return exit_ok;
}

} // namespace zqtools
