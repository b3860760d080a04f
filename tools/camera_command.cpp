// SPDX-License-Identifier: MIT
// zq312ctl camera: the chip's video function.  The chip is found on the bus through sysfs, so a
// chip with its configuration interface switched off (a camera only) is found too; its video node
// is the capture node below its USB device.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "device_access/sysfs_chips.h"
#include "device_access/usb_path.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/interruption.h"
#include "tools/png_file.h"
#include "tools/tool_messages.h"
#include "video_capture/node_offer.h"
#include "video_capture/video_nodes.h"
#include "video_capture/video_stream.h"

namespace zqtools {
namespace {

using json = nlohmann::ordered_json;
using device_access::sysfs_chip;
using device_access::sysfs_chips;

// A chip with a video node.
struct camera {
    sysfs_chip chip;
    std::string node;
};

// The chips that have a video node, in node order (the first node of each chip counts).
std::vector<camera> cameras_on_bus() {
    // The order of this list is what an index selection counts in run_camera, so index 0 there is
    // the first camera by node, not the first chip in the library's list.
    std::vector<camera> found;
    for (const sysfs_chip &chip : sysfs_chips()) {
        // A chip without a video node is left out here, so it takes up no index. One with several
        // nodes gives a single entry, because only the front node is kept.
        const std::vector<std::string> nodes = zqvideo::video_nodes_of(chip.dir);
        if (!nodes.empty())
            found.push_back({chip, nodes.front()});
    }
    // sysfs_chips() is not relied on for any order. Without this sort the same index could name
    // different cameras from one run to the next.
    std::sort(found.begin(), found.end(),
              [](const camera &a, const camera &b) { return zqvideo::in_node_order(a.node, b.node); });
    return found;
}

// A missing serial number shows as "none", as in "/dev/video0 (serial none at 1-1)".
std::string describe(const camera &c) {
    return c.node + " (serial " + c.chip.serial.value_or("none") + " at " + c.chip.name + ")";
}

// Frames a second as the documents give them: to three decimal places.
double fps_json(double fps) {
    // A rate of 30000/1001 is 29.97002997: times 1000 and rounded it is 29970, and the document
    // gets 29.97.
    return std::round(fps * 1000) / 1000;
}

// The exact fraction goes into the document beside the rounded rate, so a reader that needs the
// precise interval need not derive it from fps.
json interval_json(const zqvideo::frame_interval &interval) {
    return {{"numerator", interval.numerator}, {"denominator", interval.denominator}};
}

// The index must be the position in the same vector that chosen_stream looks up, since the user
// passes this number back with --row.
json row_json(size_t index, const zqvideo::offered_row &r) {
    return {{"row", index},
            {"fourcc", zqvideo::fourcc_text(r.fourcc)},
            {"width", r.width},
            {"height", r.height},
            {"interval", interval_json(r.interval)},
            {"fps", fps_json(r.interval.fps())}};
}

// The row the options choose; nothing (and a message) when the camera offers none such.
std::optional<zqvideo::stream_request>
chosen_stream(const camera_request &request, const std::vector<zqvideo::offered_row> &rows, FILE *err) {
    // Left at its defaults, this request carries no choice of size or rate; it is returned only
    // when no row, size or rate was given.
    zqvideo::stream_request stream;
    // A row decides alone and the size and rate are not looked at. The option parser keeps --row
    // from being combined with them. Row 0 is a valid choice, which is why the field is an
    // optional and not a number with 0 for "none".
    if (request.row) {
        if (*request.row >= rows.size()) {
            complain(err, "the camera offers rows 0 to %zu, not %u; 'zq312ctl camera --list' shows them",
                     rows.size() - 1, *request.row);
            return std::nullopt;
        }
        const zqvideo::offered_row &r = rows[*request.row];
        return zqvideo::stream_request{r.width, r.height, r.interval, 4};
    }
    if (request.width == 0 && request.fps == 0)
        return stream; // as the node is set
    // The first row that fits wins, so the camera's own order settles ties: with only a size
    // given, the result is the first rate listed for that size, and with only a rate given, the
    // first size that has it.
    for (const zqvideo::offered_row &r : rows) {
        // Width alone shows whether a size was asked for, because --size sets both numbers and
        // neither can be 0.
        const bool size = request.width == 0 || (r.width == request.width && r.height == request.height);
        // The tolerance lets a typed decimal meet a fractional rate: 29.97 is about 0.00003 away
        // from 30000/1001 and matches, while 30 is about 0.03 away and does not.
        const bool rate = request.fps == 0 || std::fabs(r.interval.fps() - request.fps) < 0.01;
        if (size && rate)
            return zqvideo::stream_request{r.width, r.height, r.interval, 4};
    }
    // The text completes "the camera offers no ...": "1280x720 at 30 fps" with both options, "size
    // at 30 fps" with the rate alone.
    std::string wanted = request.width != 0
                             ? std::to_string(request.width) + "x" + std::to_string(request.height)
                             : std::string("size");
    if (request.fps != 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, " at %g fps", request.fps);
        wanted += rate;
    }
    complain(err, "the camera offers no %s; 'zq312ctl camera --list' shows what it offers", wanted.c_str());
    return std::nullopt;
}

} // namespace

// Selects a camera, reads its offer, then either lists the rows or captures frames and reports on
// them. The exit codes keep the stages apart: no device, device error, usage, interrupted and
// output failure.
int run_camera(const invocation &run, output_stream &out, FILE *err) {
    const camera_request &request = run.camera;
    const std::vector<camera> cameras = cameras_on_bus();
    // Points into `cameras`, which must therefore stay unchanged for the rest of the function.
    const camera *chosen = nullptr;
    // The loop ends at the first match, so if several cameras answer to the same serial number,
    // the first in node order is taken.
    for (size_t i = 0; i < cameras.size() && chosen == nullptr; ++i) {
        const camera &c = cameras[i];
        switch (run.chip.kind) {
        case chip_selection::by::index:
            chosen = i == run.chip.index ? &c : nullptr;
            break;
        case chip_selection::by::serial:
            // The chip's serial number is optional here, and an empty optional equals no string,
            // so a chip without one is never chosen by serial.
            chosen = c.chip.serial == run.chip.serial ? &c : nullptr;
            break;
        case chip_selection::by::path:
            // sysfs gives the location as text, so the selected path is formatted to the same text
            // before the two are compared.
            chosen = c.chip.name == format_usb_path(run.chip.path) ? &c : nullptr;
            break;
        }
    }
    if (chosen == nullptr) {
        if (cameras.empty())
            complain(err, "no ZQ312 with a video node is on the bus; plug in a chip with its camera on "
                          "(zq312ctl list shows chips whose configuration interface is on)");
        else
            complain(err, "none of the %zu ZQ312 cameras on the bus matches; the first is %s", cameras.size(),
                     describe(cameras.front()).c_str());
        return exit_no_device;
    }
    std::string error;
    const std::optional<zqvideo::node_offer> offer = zqvideo::read_node_offer(chosen->node, &error);
    if (!offer) {
        complain(err, "%s: %s", describe(*chosen).c_str(), error.c_str());
        return exit_device_error;
    }
    // One vector serves the JSON rows, the printed table and the --row lookup, which keeps their
    // numbering the same.
    const std::vector<zqvideo::offered_row> rows = offer->rows(); // as --list numbers them
    // Both --list and a capture start from this document; ordered_json keeps insertion order, so a
    // capture's own object follows the rows. An absent serial number becomes null, not an empty
    // string.
    json doc = {{"node", chosen->node},
                {"card", offer->card},
                {"serial", chosen->chip.serial ? json(*chosen->chip.serial) : json(nullptr)},
                {"path", chosen->chip.name},
                {"rows", json::array()}};
    for (size_t i = 0; i < rows.size(); ++i)
        doc["rows"].push_back(row_json(i, rows[i]));

    // Returns before any stream is started, so listing captures nothing.
    if (request.list) {
        if (run.json)
            return out.put(doc.dump(2) + "\n") ? exit_ok : exit_output_failed;
        out.print("%s: %s\n", describe(*chosen).c_str(), offer->card.c_str());
        out.print("row  format  size         rate\n");
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string size = std::to_string(rows[i].width) + "x" + std::to_string(rows[i].height);
            out.print("%3zu  %-6s  %-11s  %.3f fps\n", i, zqvideo::fourcc_text(rows[i].fourcc).c_str(),
                      size.c_str(), rows[i].interval.fps());
        }
        return exit_ok;
    }

    const auto wanted = chosen_stream(request, rows, err);
    if (!wanted)
        return exit_usage;
    auto stream = zqvideo::video_stream::start(chosen->node, *wanted, &error);
    if (!stream) {
        complain(err, "%s: %s", describe(*chosen).c_str(), error.c_str());
        return exit_device_error;
    }
    // A count given by the user always wins. With 0, a snapshot needs just 1 frame, and a run
    // without one takes 30 to have a rate to measure.
    const uint64_t frames = request.frames != 0 ? request.frames : request.snapshot.empty() ? 30 : 1;
    catch_interruptions();
    // Reused for each frame, so after the loop it holds the last one, which is the one the
    // snapshot saves.
    zqvideo::rgb_frame frame;
    for (uint64_t i = 0; i < frames; ++i) {
        if (interrupted()) {
            complain(err, "interrupted after %llu of %llu frames", static_cast<unsigned long long>(i),
                     static_cast<unsigned long long>(frames));
            return exit_interrupted;
        }
        // The timeout covers one frame, not the whole capture: with 30 frames and 1000 ms, slow
        // delivery can take up to about 30 seconds without an error.
        const auto result = stream->next(static_cast<int>(run.timeout_ms), &frame, &error);
        if (result != zqvideo::video_stream::wait_result::frame) {
            if (result == zqvideo::video_stream::wait_result::timeout && interrupted())
                continue;
            complain(err, "%s: frame %llu of %llu: %s", describe(*chosen).c_str(),
                     static_cast<unsigned long long>(i + 1), static_cast<unsigned long long>(frames),
                     error.c_str());
            return exit_device_error;
        }
    }
    // The file is written before the report is printed, so a report that names a snapshot is only
    // given once write_png has succeeded.
    if (!request.snapshot.empty() &&
        !write_png(request.snapshot, frame.width, frame.height, frame.pixels, &error)) {
        complain(err, "%s", error.c_str());
        return exit_output_failed;
    }
    const double measured = stream->measured_fps();
    const zqvideo::frame_interval interval = stream->interval();
    if (run.json) {
        // Size, format and interval come from the stream, not from the request, because a request
        // left at its defaults says nothing about them.
        doc["capture"] = {{"fourcc", zqvideo::fourcc_text(stream->fourcc())},
                          {"width", stream->width()},
                          {"height", stream->height()},
                          {"interval", interval_json(interval)},
                          {"configured_fps", fps_json(interval.fps())},
                          {"frames", stream->frames()},
                          {"measured_fps", frames >= 2 ? json(fps_json(measured)) : json(nullptr)},
                          {"dropped", stream->dropped()},
                          {"snapshot", request.snapshot.empty() ? json(nullptr) : json(request.snapshot)}};
        return out.put(doc.dump(2) + "\n") ? exit_ok : exit_output_failed;
    }
    out.print("%s: %ux%u %s, %.3f fps configured", describe(*chosen).c_str(), stream->width(),
              stream->height(), zqvideo::fourcc_text(stream->fourcc()).c_str(), interval.fps());
    // A single frame spans no interval, so a rate is shown only from 2 frames on; the JSON gives
    // null in that case.
    if (frames >= 2)
        out.print(", %.3f fps measured over %llu frames, %llu dropped", measured,
                  static_cast<unsigned long long>(stream->frames()),
                  static_cast<unsigned long long>(stream->dropped()));
    out.print("\n");
    if (!request.snapshot.empty())
        out.print("frame %u saved to %s\n", frame.sequence, request.snapshot.c_str());
    return exit_ok;
}

} // namespace zqtools
