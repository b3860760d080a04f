// SPDX-License-Identifier: MIT
#include "tools/camera_options.h"

#include <cstdlib>

#include "tools/number_parsing.h"

namespace zqtools {
namespace {

// "1280x720" into its two numbers, each 1 to 65535.
bool parse_size(const std::string &text, uint32_t *width, uint32_t *height) {
    // Only a lower case x separates the numbers; "1280X720" is refused.
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    // The parser's own reason is dropped, since the option check answers with one fixed sentence
    // for every kind of bad size.
    std::string error;
    const auto w = parse_unsigned(text.substr(0, x), 1, 65535, &error);
    const auto h = parse_unsigned(text.substr(x + 1), 1, 65535, &error);
    // Both halves are checked before either output is written, so a refused text leaves width and
    // height as they were.
    if (!w || !h)
        return false;
    *width = static_cast<uint32_t>(*w);
    *height = static_cast<uint32_t>(*h);
    return true;
}

bool parse_fps(const std::string &text, double *fps) {
    // strtod alone would also take "inf", "nan", "1e3", "0x10", a sign or leading spaces; only
    // digits and dots get past this test.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char *end = nullptr;
    *fps = std::strtod(text.c_str(), &end);
    // The end check stops what the character test lets through: for "1.2.3" strtod halts at the
    // second dot, and for "." it converts nothing. The output is written even when the result is
    // false.
    return *end == 0 && *fps > 0 && *fps <= 1000;
}

// CLI11 takes an empty string as "accepted" and any other as the error text. `good` is a plain
// function pointer, so the lambdas passed in must capture nothing.
CLI::Validator checked(bool (*good)(const std::string &), const std::string &reason) {
    return CLI::Validator([good, reason](std::string &text) { return good(text) ? std::string() : reason; },
                          "");
}

} // namespace

// CLI11 stores into *v while parsing, so the object must outlive the parse, not just this call.
void add_camera_options(CLI::App *command, camera_values *v) {
    command->add_flag("--list", v->list,
                      "only list the formats, frame sizes and rates the camera offers, by row");
    command->add_option("--snapshot", v->snapshot, "save the last frame captured to this PNG file")
        ->type_name("FILE.png")
        ->check(checked([](const std::string &t) { return !t.empty(); }, "a file name is required"));
    auto *row = command->add_option("--row", v->row, "capture at this row of the list (see --list)")
                    ->type_name("N")
                    ->check(checked(
                        [](const std::string &t) {
                            // Only the form is checked here; whether the camera has such a row is
                            // known once its offer has been read, in chosen_stream.
                            std::string error;
                            return parse_unsigned(t, 0, 1000, &error).has_value();
                        },
                        "a row number from 0 to 1000 is required"));
    auto *size = command->add_option("--size", v->size, "capture at this frame size")
                     ->type_name("WxH")
                     ->check(checked(
                         [](const std::string &t) {
                             uint32_t w = 0, h = 0;
                             return parse_size(t, &w, &h);
                         },
                         "a size such as 1280x720 is required"));
    auto *fps = command->add_option("--fps", v->fps, "capture at this frame rate")
                    ->type_name("F")
                    ->check(checked(
                        [](const std::string &t) {
                            double f = 0;
                            return parse_fps(t, &f);
                        },
                        "a frame rate above 0 and up to 1000, such as 30 or 29.97, is required"));
    // Exclusion works both ways in CLI11, so the order of the options on the command line does not
    // matter.
    row->excludes(size)->excludes(fps);
    command
        ->add_option("--frames", v->frames,
                     "capture N frames and measure their rate (default 30; 1 with --snapshot)")
        ->type_name("N")
        ->check(checked(
            [](const std::string &t) {
                // Starting at 1 keeps 0 free to mean "not given" in camera_request.
                std::string error;
                return parse_unsigned(t, 1, 1000000, &error).has_value();
            },
            "a number of frames from 1 to 1000000 is required"));
}

// Expects texts that passed the checks above: the parsed numbers are dereferenced without a test,
// so the ranges here must stay equal to those in add_camera_options.
std::optional<std::string> camera_request_from(const camera_values &v, camera_request *r) {
    std::string error;
    r->list = v.list;
    r->snapshot = v.snapshot;
    if (!v.row.empty())
        r->row = static_cast<uint32_t>(*parse_unsigned(v.row, 0, 1000, &error));
    if (!v.size.empty())
        parse_size(v.size, &r->width, &r->height);
    if (!v.fps.empty())
        parse_fps(v.fps, &r->fps);
    if (!v.frames.empty())
        r->frames = *parse_unsigned(v.frames, 1, 1000000, &error);
    // The row is tested for presence, not value, so --list with --row 0 is refused too.
    if (r->list && (!r->snapshot.empty() || r->row || r->width != 0 || r->fps != 0 || r->frames != 0))
        return std::string(
            "--list captures nothing: leave out --snapshot, --row, --size, --fps and --frames");
    return std::nullopt;
}

} // namespace zqtools
