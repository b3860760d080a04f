// SPDX-License-Identifier: MIT
// zq312ctl loopback and stream: data through the FIFO channel (channel 4: IN endpoint 0x85,
// OUT endpoint 0x05).  Both stop on Ctrl-C with a summary of the bytes moved, give up when no
// data moves for --timeout, and show progress only on a terminal or with --progress.  A
// loopback first drops what the chip still holds from before.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tools/chip_access.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/interruption.h"
#include "tools/loopback_pattern.h"
#include "tools/progress_meter.h"
#include "tools/status_text.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

constexpr uint8_t fifo_channel = 4;
constexpr uint8_t fifo_out_endpoint = 0x05;
constexpr uint32_t chunk_size = 1u << 20;
constexpr uint32_t slice_ms = 200; // the longest a single pipe call waits, so Ctrl-C is seen soon
constexpr uint32_t loopback_seed = 312;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

bool idle_too_long(clock_type::time_point since, uint32_t timeout_ms) {
    return clock_type::now() - since >= std::chrono::milliseconds(timeout_ms);
}

std::string seconds_text(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
    return text;
}

progress_style style_for(const invocation &run, FILE *err) {
    return choose_progress_style(run.progress, isatty(fileno(err)) == 1);
}

// What the chip still holds from an earlier run (a loopback ended by Ctrl-C leaves its data in
// the chip's FIFO) would come back first and fail the comparison: it is read away until the
// chip stays quiet for a moment.  A far side that never stops sending is given up on after a
// few seconds (the comparison then tells).  Answers the bytes dropped.
uint64_t drop_stale_data(ZQ_HANDLE handle) {
    constexpr uint32_t quiet_ms = 250;
    constexpr auto give_up = std::chrono::seconds(3);
    std::vector<uint8_t> scratch(chunk_size);
    uint64_t dropped = 0;
    const auto start = clock_type::now();
    while (clock_type::now() - start < give_up && !interrupted()) {
        uint32_t got = 0;
        const ZQ_STATUS st = ZQ_ReadPipeEx(handle, fifo_channel, scratch.data(), chunk_size, &got, quiet_ms);
        dropped += got;
        if (got == 0 || (st != ZQ_SUCCESS && st != ZQ_TIMED_OUT))
            break;
    }
    return dropped;
}

} // namespace

int run_loopback(const invocation &run, output_stream &out, FILE *err) {
    int result = exit_ok;
    auto chip = open_selected_chip(run.chip, true, err, &result);
    if (!chip)
        return result;
    const ZQ_HANDLE handle = chip->handle();
    const uint64_t total = run.mebibytes << 20;
    if (const uint64_t stale = drop_stale_data(handle); stale > 0)
        std::fprintf(err, "loopback: dropped %llu bytes the chip still held from before\n",
                     static_cast<unsigned long long>(stale));

    // The data is made up before the clock starts; afterwards making and checking it costs a few
    // operations per 64-bit word.
    const loopback_pattern pattern(loopback_seed);
    std::atomic<bool> stop{false};
    std::atomic<ZQ_STATUS> write_status{ZQ_SUCCESS};
    const auto start = clock_type::now(); // the writer's first write is timed too
    std::thread writer([&] {
        std::vector<uint8_t> chunk(chunk_size);
        for (uint64_t sent = 0; sent < total && !stop;) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunk_size, total - sent));
            pattern.fill(sent, chunk.data(), n);
            for (uint32_t done = 0; done < n && !stop;) {
                uint32_t moved = 0;
                const ZQ_STATUS st =
                    ZQ_WritePipeEx(handle, fifo_channel, chunk.data() + done, n - done, &moved, slice_ms);
                done += moved;
                if (st != ZQ_SUCCESS && st != ZQ_TIMED_OUT) {
                    write_status = st;
                    return;
                }
            }
            sent += n;
        }
    });

    std::vector<uint8_t> chunk(chunk_size);
    progress_meter progress(err, style_for(run, err), "loopback", total);
    auto last_data = start;
    uint64_t received = 0;
    std::string failure;
    while (received < total) {
        if (interrupted()) {
            result = exit_interrupted;
            break;
        }
        if (write_status != ZQ_SUCCESS) {
            failure = "writing to the FIFO failed: " + status_text(write_status);
            result = exit_device_error;
            break;
        }
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(chunk_size, total - received));
        uint32_t got = 0;
        const ZQ_STATUS st = ZQ_ReadPipeEx(handle, fifo_channel, chunk.data(), want, &got, slice_ms);
        if (st != ZQ_SUCCESS && st != ZQ_TIMED_OUT) {
            failure = "reading from the FIFO failed: " + status_text(st);
            result = exit_device_error;
            break;
        }
        if (got == 0) {
            if (idle_too_long(last_data, run.timeout_ms)) {
                failure = "nothing came back for " + seconds_text(run.timeout_ms) + ": " +
                          status_text(ZQ_TIMED_OUT) + " (is the far side looping the FIFO back?)";
                result = exit_device_error;
                break;
            }
            continue;
        }
        last_data = clock_type::now();
        if (const size_t at = pattern.first_difference(received, chunk.data(), got); at != got) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "the data that came back differs from what was sent at byte %llu",
                          static_cast<unsigned long long>(received + at));
            failure = text;
            result = exit_mismatch;
            break;
        }
        received += got;
        progress.update(received);
    }
    stop = true;
    if (result != exit_ok)
        ZQ_FlushPipe(handle, fifo_out_endpoint); // lets a write waiting for room give up
    writer.join();
    progress.clear();

    const double seconds = seconds_since(start);
    if (result == exit_ok) {
        out.print("loopback: %llu MiB verified in %.1f s (%s)\n",
                  static_cast<unsigned long long>(run.mebibytes), seconds, rate_text(total, seconds).c_str());
        return exit_ok;
    }
    if (!failure.empty())
        complain(err, "loopback on %s: %s", describe_chip(chip->chip()).c_str(), failure.c_str());
    std::fprintf(err, "loopback: %s after %llu of %llu bytes verified in %.1f s (%s)\n",
                 result == exit_interrupted ? "interrupted" : "stopped",
                 static_cast<unsigned long long>(received), static_cast<unsigned long long>(total), seconds,
                 rate_text(received, seconds).c_str());
    return result;
}

int run_stream(const invocation &run, output_stream &out, FILE *err) {
    const bool to_standard_output = run.output.empty() || run.output == "-";
    if (to_standard_output && out.is_terminal()) {
        complain(err,
                 "the stream is binary data: give --output FILE, or send standard output to a file or pipe");
        return exit_usage;
    }
    int result = exit_ok;
    auto chip = open_selected_chip(run.chip, true, err, &result);
    if (!chip)
        return result;
    std::unique_ptr<output_stream> file;
    if (!to_standard_output) {
        // A stream cut short by a full disk keeps the data that did arrive.
        file = output_stream::to_file(run.output, false);
        if (file->failed()) {
            complain(err, "%s", file->error().c_str());
            return exit_output_failed;
        }
    }
    output_stream &sink = file ? *file : out;

    std::vector<uint8_t> chunk(chunk_size);
    progress_meter progress(err, style_for(run, err), "stream", run.bytes);
    const auto start = clock_type::now();
    auto last_data = start;
    uint64_t received = 0;
    std::string failure;
    const char *ending = nullptr; // why an open-ended stream stopped
    while (run.bytes == 0 || received < run.bytes) {
        if (interrupted()) {
            // Ctrl-C is the ordinary end of an open-ended stream, and interrupts one of a given size.
            ending = "stopped by Ctrl-C";
            if (run.bytes != 0)
                result = exit_interrupted;
            break;
        }
        const uint32_t want = static_cast<uint32_t>(
            run.bytes == 0 ? chunk_size : std::min<uint64_t>(chunk_size, run.bytes - received));
        uint32_t got = 0;
        const ZQ_STATUS st = ZQ_ReadPipeEx(chip->handle(), fifo_channel, chunk.data(), want, &got,
                                           std::min(slice_ms, run.timeout_ms));
        if (got > 0) {
            if (!sink.write(chunk.data(), got)) {
                result = exit_output_failed;
                break;
            }
            received += got;
            last_data = clock_type::now();
            progress.update(received);
        }
        if (st != ZQ_SUCCESS && st != ZQ_TIMED_OUT) {
            failure = "reading from the FIFO failed: " + status_text(st);
            result = exit_device_error;
            break;
        }
        if (got == 0 && idle_too_long(last_data, run.timeout_ms)) {
            if (run.bytes == 0 && received > 0) {
                ending = "no more data";
            } else {
                failure =
                    "no data arrived for " + seconds_text(run.timeout_ms) + ": " + status_text(ZQ_TIMED_OUT);
                result = exit_device_error;
            }
            break;
        }
    }
    progress.clear();
    if (result == exit_ok || result == exit_interrupted) {
        if (!sink.flush())
            result = exit_output_failed;
    }
    if (file && !file->finish())
        result = exit_output_failed;
    if (result == exit_output_failed && file && !file->reader_gone())
        complain(err, "%s", file->error().c_str());
    if (!failure.empty())
        complain(err, "stream from %s: %s", describe_chip(chip->chip()).c_str(), failure.c_str());
    const double seconds = seconds_since(start);
    std::fprintf(err, "stream: %llu bytes in %.1f s (%s)%s%s\n", static_cast<unsigned long long>(received),
                 seconds, rate_text(received, seconds).c_str(), ending != nullptr ? ", " : "",
                 ending != nullptr ? ending : "");
    return result;
}

} // namespace zqtools
