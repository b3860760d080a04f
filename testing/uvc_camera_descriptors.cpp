// SPDX-License-Identifier: MIT
#include "testing/uvc_camera_descriptors.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace vchip {
namespace {

// Builds the class-specific descriptor bytes of a UVC camera from a description of its controls
// and video format, and reads such bytes back into the same description. The writers append
// little-endian fields to byte vectors and put the total length in front once the parts are
// complete; the readers walk the bytes by their length fields and pick values at the offsets the
// writers use. Both directions pass the frame list through frames_by_size(), which leaves no frame
// without a size or a nonzero interval. The functions at the end place the result in a
// device_spec.
constexpr uint8_t cs_interface = 0x24;
constexpr uint8_t vc_header = 0x01, vc_input_terminal = 0x02, vc_output_terminal = 0x03,
                  vc_processing_unit = 0x05, vc_extension_unit = 0x06;
constexpr uint8_t vs_input_header = 0x01, vs_format_uncompressed = 0x04, vs_frame_uncompressed = 0x05,
                  vs_color_format = 0x0D;
constexpr uint16_t itt_camera = 0x0201, tt_streaming = 0x0101;
constexpr uint32_t clock_hz = 48'000'000;

// USB descriptor fields are little-endian, so the low byte goes first whatever the host's own
// order: 0x0110 becomes 10 01.
void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// The GUID of an uncompressed format: its FourCC followed by the fixed media-subtype tail.
std::array<uint8_t, 16> format_guid(uint32_t fourcc) {
    // The lowest byte of fourcc is its first character, so YUY2 comes out as the bytes 59 55 59 32
    // ahead of the tail.
    return {static_cast<uint8_t>(fourcc),
            static_cast<uint8_t>(fourcc >> 8),
            static_cast<uint8_t>(fourcc >> 16),
            static_cast<uint8_t>(fourcc >> 24),
            0x00,
            0x00,
            0x10,
            0x00,
            0x80,
            0x00,
            0x00,
            0xAA,
            0x00,
            0x38,
            0x9B,
            0x71};
}

// Needs at least one interval and none that is zero, because front() is read and rate() divides by
// each extreme; frames_by_size() ensures both.
std::vector<uint8_t> frame_descriptor(uint8_t index, const video_frame &frame, uint8_t bits_per_pixel) {
    // Widened to 64 bits before multiplying. Even 65535 x 65535 at 255 bits per pixel, times the
    // 10,000,000 in rate(), still fits in a uint64_t.
    const uint64_t frame_bits = uint64_t{frame.width} * frame.height * bits_per_pixel;
    // The list need not be sorted (the default format puts 333333 before 166666), so both extremes
    // are searched for. A longer interval means a slower rate.
    uint32_t fastest = frame.intervals.front(), slowest = frame.intervals.front();
    for (uint32_t interval : frame.intervals) {
        fastest = std::min(fastest, interval);
        slowest = std::max(slowest, interval);
    }
    auto rate = [frame_bits](uint32_t interval) {
        // Bits per second, with intervals in 100 ns units: 1280x720 at 16 bits is 14,745,600 bits
        // a frame, and at interval 333333 that gives 442,368,442. A rate too large for the 32-bit
        // field is capped instead of wrapping.
        return static_cast<uint32_t>(std::min<uint64_t>(frame_bits * 10'000'000 / interval, UINT32_MAX));
    };
    // The fixed part is 26 bytes and each interval adds 4, so a frame with two intervals is 34
    // bytes long.
    std::vector<uint8_t> d{static_cast<uint8_t>(26 + 4 * frame.intervals.size()), cs_interface,
                           vs_frame_uncompressed, index, 0x00};
    put16(d, frame.width);
    put16(d, frame.height);
    put32(d, rate(slowest));
    put32(d, rate(fastest));
    put32(d, static_cast<uint32_t>(frame_bits / 8));
    // The default interval is the first one listed, not the fastest.
    put32(d, frame.intervals.front());
    d.push_back(static_cast<uint8_t>(frame.intervals.size()));
    for (uint32_t interval : frame.intervals)
        put32(d, interval);
    return d;
}

} // namespace

video_format default_video_format() {
    // The result is 0x32595559. The shifts are done in int, which is enough because the top
    // character, '2', is 0x32 and leaves the sign bit clear.
    const auto yuy2 = static_cast<uint32_t>('Y' | 'U' << 8 | 'Y' << 16 | '2' << 24);
    return video_format{
        yuy2, 16, {{1920, 1080, {333333}}, {1280, 720, {333333, 166666}}, {640, 480, {333333, 166666}}}};
}

std::vector<uint8_t> video_control_class_descriptors(uint8_t unit_id, const std::array<uint8_t, 16> &guid,
                                                     const uvc_controls &controls) {
    // The leading byte of each part is its length written by hand, so it must change along with
    // the fields: here 4 + 2 + 9 + 3 control bytes make 18.
    std::vector<uint8_t> camera{18, cs_interface, vc_input_terminal, camera_terminal_id};
    put16(camera, itt_camera);
    camera.insert(camera.end(), {0 /*bAssocTerminal*/, 0 /*iTerminal*/, 0, 0 /*wObjectiveFocalLengthMin*/, 0,
                                 0 /*...Max*/, 0, 0 /*wOcularFocalLength*/, 3 /*bControlSize*/});
    camera.insert(camera.end(), controls.camera.begin(), controls.camera.end());

    std::vector<uint8_t> processing{
        13, cs_interface, vc_processing_unit, processing_unit_id, camera_terminal_id, 0, 0 /*wMaxMultiplier*/,
        3 /*bControlSize*/};
    processing.insert(processing.end(), controls.processing.begin(), controls.processing.end());
    processing.insert(processing.end(), {0 /*iProcessing*/, controls.video_standards});

    // The units form a chain by id: camera terminal, processing unit, this unit, output terminal.
    // unit_id must therefore differ from the three fixed ids.
    std::vector<uint8_t> unit{26, cs_interface, vc_extension_unit, unit_id};
    unit.insert(unit.end(), guid.begin(), guid.end());
    unit.insert(unit.end(), {1 /*bNumControls*/, 1 /*bNrInPins*/, processing_unit_id, 1 /*bControlSize*/,
                             0x01 /*control 1*/, 0 /*iExtension*/});

    std::vector<uint8_t> output{9, cs_interface, vc_output_terminal, output_terminal_id};
    put16(output, tt_streaming);
    output.insert(output.end(), {0 /*bAssocTerminal*/, unit_id, 0 /*iTerminal*/});

    // The header's own 13 bytes count too, which is why the other parts are built first: 13 + 18 +
    // 13 + 26 + 9 = 79.
    const auto total =
        static_cast<uint16_t>(13 + camera.size() + processing.size() + unit.size() + output.size());
    std::vector<uint8_t> d{13, cs_interface, vc_header};
    put16(d, 0x0110); // UVC 1.10
    put16(d, total);
    put32(d, clock_hz);
    d.insert(d.end(), {1 /*one streaming interface*/, 1 /*interface 1*/});
    for (const auto *part : {&camera, &processing, &unit, &output})
        d.insert(d.end(), part->begin(), part->end());
    return d;
}

std::vector<video_frame> frames_by_size(const std::vector<video_frame> &frames) {
    // Maps a size to its index in merged. An index stays right while merged grows, where a pointer
    // or reference could be left dangling by a reallocation.
    std::map<std::pair<uint16_t, uint16_t>, size_t> at;
    std::vector<video_frame> merged;
    for (const video_frame &f : frames) {
        if (f.width == 0 || f.height == 0 || f.intervals.empty())
            continue;
        auto [it, added] = at.emplace(std::make_pair(f.width, f.height), merged.size());
        if (added)
            merged.push_back({f.width, f.height, {}});
        auto &intervals = merged[it->second].intervals;
        // The search is over what has been merged so far, so repeats vanish both within a frame
        // and across frames: 640x480 with {333333} and again with {166666, 333333} becomes one
        // frame with {333333, 166666}.
        for (uint32_t interval : f.intervals)
            if (interval != 0 && std::find(intervals.begin(), intervals.end(), interval) == intervals.end())
                intervals.push_back(interval);
    }
    // A frame whose intervals were all zero passed the first test but gained none. Erasing waits
    // until the loop is over because it shifts the indexes held in at.
    std::erase_if(merged, [](const video_frame &f) { return f.intervals.empty(); });
    return merged;
}

std::vector<uint8_t> video_streaming_class_descriptors(const video_format &format, uint8_t endpoint) {
    // Frames of the same size share one frame descriptor with all their intervals.
    const std::vector<video_frame> frames = frames_by_size(format.frames);
    std::vector<uint8_t> body;
    const std::array<uint8_t, 16> guid = format_guid(format.fourcc);
    // The frame count must be that of the merged list, since one descriptor per merged frame
    // follows; format.frames can be longer.
    body.insert(body.end(), {27, cs_interface, vs_format_uncompressed, 1 /*bFormatIndex*/,
                             static_cast<uint8_t>(frames.size())});
    body.insert(body.end(), guid.begin(), guid.end());
    body.insert(body.end(), {format.bits_per_pixel, 1 /*bDefaultFrameIndex*/, 0, 0 /*aspect ratio*/,
                             0 /*bmInterlaceFlags*/, 0 /*bCopyProtect*/});
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame indexes start at 1, matching the default frame index written above.
        const auto frame = frame_descriptor(static_cast<uint8_t>(i + 1), frames[i], format.bits_per_pixel);
        body.insert(body.end(), frame.begin(), frame.end());
    }
    body.insert(body.end(), {6, cs_interface, vs_color_format, format.color_primaries,
                             format.transfer_characteristics, format.matrix_coefficients});

    std::vector<uint8_t> d{14, cs_interface, vs_input_header, 1 /*bNumFormats*/};
    // Covers the 14 header bytes and everything after them. The default format gives 14 + 27 + 30
    // + 34 + 34 + 6 = 145.
    put16(d, static_cast<uint16_t>(14 + body.size()));
    d.insert(d.end(), {endpoint, 0 /*bmInfo*/, output_terminal_id, 0 /*bStillCaptureMethod*/,
                       0 /*bTriggerSupport*/, 0 /*bTriggerUsage*/, 1 /*bControlSize*/, 0 /*bmaControls(1)*/});
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

namespace {

uint16_t get16(const std::vector<uint8_t> &d, size_t at) {
    return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}

uint32_t get32(const std::vector<uint8_t> &d, size_t at) {
    // The top byte is widened before the shift, as a value of 0x80 or more would not fit in a
    // signed int there.
    return static_cast<uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 |
                                 static_cast<uint32_t>(d[at + 3]) << 24);
}

std::array<uint8_t, 3> control_bits(const std::vector<uint8_t> &d, size_t at, size_t size) {
    // Bytes the descriptor does not have stay zero, meaning not offered, and bytes beyond the
    // third are ignored. The caller must have limited size to what lies inside the descriptor.
    std::array<uint8_t, 3> bits{};
    for (size_t i = 0; i < std::min<size_t>(size, bits.size()); ++i)
        bits[i] = d[at + i];
    return bits;
}

// Walks the class-specific descriptors in `d`, calling `visit(at, length, subtype)` for each.
template <typename Visit>
void each_class_descriptor(const std::vector<uint8_t> &d, Visit visit) {
    // A length below 3 ends the walk, since the subtype could not be read and a length of 0 would
    // never advance. A descriptor running past the end of the data ends it as well, so visit() may
    // read any offset below length.
    for (size_t at = 0; at + 3 <= d.size() && d[at] >= 3 && at + d[at] <= d.size(); at += d[at])
        if (d[at + 1] == cs_interface)
            visit(at, static_cast<size_t>(d[at]), d[at + 2]);
}

void read_video_control(const std::vector<uint8_t> &d, uvc_controls *controls) {
    each_class_descriptor(d, [&](size_t at, size_t length, uint8_t subtype) {
        // The size byte comes from the device, so it is cut to the bytes that really follow it.
        if (subtype == vc_input_terminal && length >= 15 && get16(d, at + 4) == itt_camera)
            controls->camera = control_bits(d, at + 15, std::min<size_t>(d[at + 14], length - 15));
        else if (subtype == vc_processing_unit && length >= 8) {
            const size_t size = std::min<size_t>(d[at + 7], length - 8);
            controls->processing = control_bits(d, at + 8, size);
            // The byte lies after the controls and one string index. With two control bytes it
            // needs a length of 12; an 11-byte unit reports 0.
            controls->video_standards = length >= 10 + size ? d[at + 9 + size] : 0;
        }
    });
}

// The first uncompressed format and its frames; false when there is none.
bool read_video_streaming(const std::vector<uint8_t> &d, video_format *format) {
    bool in_format = false, found = false;
    each_class_descriptor(d, [&](size_t at, size_t length, uint8_t subtype) {
        if (subtype == vs_format_uncompressed && length >= 27) {
            // Later uncompressed formats set this to false, so their frames are not added to the
            // first format's.
            in_format = !found;
            if (in_format) {
                found = true;
                format->fourcc = get32(d, at + 5);
                format->bits_per_pixel = d[at + 21];
                format->frames.clear();
            }
        } else if (subtype == vs_frame_uncompressed && length >= 26 && in_format) {
            video_frame frame{get16(d, at + 5), get16(d, at + 7), {}};
            const size_t count = d[at + 25];
            // Stops at the end of the descriptor even when the count byte promises more intervals.
            for (size_t i = 0; i < count && 26 + 4 * i + 4 <= length; ++i)
                frame.intervals.push_back(get32(d, at + 26 + 4 * i));
            // Three 4-byte values after the 26 fixed bytes make 38. Only the minimum, the fastest
            // interval, is kept.
            if (count == 0 && length >= 38) // continuous: minimum, maximum, step
                frame.intervals.push_back(get32(d, at + 26));
            format->frames.push_back(std::move(frame));
        } else if (subtype == vs_color_format && length >= 6 && in_format) {
            format->color_primaries = d[at + 3];
            format->transfer_characteristics = d[at + 4];
            format->matrix_coefficients = d[at + 5];
            in_format = false;
        } else if (subtype != vs_frame_uncompressed) {
            in_format = false;
        }
    });
    format->frames = frames_by_size(format->frames);
    return found && !format->frames.empty();
}

} // namespace

std::optional<uvc_function> read_uvc_function(const device_spec &spec) {
    // All control bits start at zero, so a device without a camera terminal or processing unit
    // offers none, instead of the defaults of uvc_controls.
    uvc_function function{{{0, 0, 0}, {0, 0, 0}, 0}, {}};
    bool streaming = false;
    for (const interface_spec &itf : spec.interfaces) {
        if (itf.alternates.empty() || itf.alternates[0].interface_class != 0x0E)
            continue;
        const alternate_spec &alt = itf.alternates[0];
        if (alt.interface_subclass == 0x01)
            read_video_control(alt.extra, &function.controls);
        else if (alt.interface_subclass == 0x02 && !streaming)
            streaming = read_video_streaming(alt.extra, &function.format);
    }
    if (!streaming)
        return std::nullopt;
    return function;
}

uint8_t extension_unit_id(const std::vector<uint8_t> &d) {
    // Four bytes must remain because the unit id is the fourth. The first extension unit found
    // wins.
    for (size_t at = 0; at + 4 <= d.size() && d[at] >= 3; at += d[at])
        if (d[at + 1] == cs_interface && d[at + 2] == vc_extension_unit)
            return d[at + 3];
    return default_extension_unit_id;
}

device_spec zq312_uvc_spec(const uvc_function &function, uint8_t unit_id) {
    device_spec spec = zq312_spec();
    // Relies on zq312_spec() listing the control interface first and the streaming interface
    // second; the control header names interface 1 as the streaming one.
    spec.interfaces[0].alternates[0].extra =
        video_control_class_descriptors(unit_id, zq312_xu_guid, function.controls);
    spec.interfaces[1].alternates[0].extra =
        video_streaming_class_descriptors(function.format, video_endpoint);
    return spec;
}

device_spec zq312_camera_spec(uint8_t unit_id, bool configuration_interface) {
    device_spec spec = zq312_uvc_spec(uvc_function{{}, default_video_format()}, unit_id);
    if (!configuration_interface)
        spec.interfaces.pop_back(); // the vendor interface
    return spec;
}

} // namespace vchip
