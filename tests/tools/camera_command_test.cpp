// SPDX-License-Identifier: MIT
// zq312ctl camera in-process, as the program zq312-virtual --camera runs: snapshots at the size
// asked for and showing the colour bars, the offer as --list --json gives it, sizes and rows the
// camera does not offer, and a chip that leaves the bus while frames are captured.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <png.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/testing/colour_bars.h"
#include "tests/testing/control_fixture.h"
#include "tools/command_line.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/interruption.h"
#include "tools/output_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the camera command inside the test process and judges it by exit code, standard output and
// standard error, which this struct carries. The fixture's run() parses the words, executes the
// command with its output sent to files in a per-process directory, and reads them back. Two
// parameterised suites build on it, one for snapshots and one for refusals, and further tests
// cover the JSON output and a chip unplugged during a capture. The tests share /dev/video0, whose
// format can outlast the command that set it.
struct tool_result {
    int code = 0;
    std::string out, err;
};

std::string file_text(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class CameraCommand : public zqtest::ControlledChips {
protected:
    // The process id keeps test processes that run at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("zq312ctl-camera-test-" + std::to_string(getpid()));

    void SetUp() override {
        ControlledChips::SetUp();
        fs::create_directories(dir);
        // Commands run in this process, so interruption state could otherwise carry over from an
        // earlier test.
        zqtools::clear_interruption();
    }
    void TearDown() override { fs::remove_all(dir); }

    // `name` picks the output files, name and name.err, so runs within one test can keep theirs
    // apart.
    tool_result run(std::vector<std::string> words, const std::string &name = "stdout") {
        words.insert(words.begin(), {"zq312ctl", "camera"});
        const auto parsed = zqtools::parse_command_line(words);
        // A command line that the parser settles by itself never reaches run_invocation; its texts
        // are returned in the same form, so callers need not know which step answered.
        if (!parsed.run)
            return {parsed.exit_code, parsed.out_text, parsed.err_text};
        auto out = zqtools::output_stream::to_file((dir / name).string(), false);
        FILE *err = std::fopen((dir / (name + ".err")).c_str(), "w");
        tool_result result;
        result.code = zqtools::run_invocation(*parsed.run, *out, err);
        EXPECT_TRUE(out->finish()) << out->error();
        // Closing flushes what stdio still buffers; reading the file before this could miss the
        // end of the message.
        std::fclose(err);
        result.out = file_text(dir / name);
        result.err = file_text(dir / (name + ".err"));
        return result;
    }
};

struct snapshot_case {
    const char *name;
    std::vector<std::string> args;
    uint32_t width, height; // 0: the node's current format
};

class Snapshot : public CameraCommand, public ::testing::WithParamInterface<snapshot_case> {};

// The PNG holds an RGB image of the size chosen, and it shows the colour bars.
TEST_P(Snapshot, IsAnRgbPngOfTheChosenSizeShowingTheBars) {
    const snapshot_case &c = GetParam();
    uint32_t width = c.width, height = c.height;
    if (width == 0) { // as the node is set now: earlier programs may have set it
        // Read before the command runs, so the expected size does not come from anything the
        // command sets.
        const int fd = ::open("/dev/video0", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        v4l2_format format{};
        // VIDIOC_G_FMT uses the type to select which format to return, so it is filled in before
        // the call.
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ASSERT_EQ(ioctl(fd, VIDIOC_G_FMT, &format), 0);
        ::close(fd);
        width = format.fmt.pix.width;
        height = format.fmt.pix.height;
    }
    const fs::path file = dir / "f.png";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--snapshot", file.string()});
    const tool_result r = run(args);
    ASSERT_EQ(r.code, zqtools::exit_ok) << r.err;
    EXPECT_NE(r.out.find("saved to " + file.string()), std::string::npos) << r.out;

    png_image image{};
    // libpng's simplified API needs a zeroed image with its version set before reading begins.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    // At this point the format describes the file itself; the assignment that follows chooses the
    // layout of the decoded pixels instead.
    EXPECT_EQ(image.format, PNG_FORMAT_RGB) << "8 bits a channel, no alpha";
    image.format = PNG_FORMAT_RGB;
    // The size macro uses the format, so that must be set first. For 640x480 RGB it gives 640 *
    // 480 * 3 = 921600 bytes.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, which the pixel lookup below depends
    // on.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    const int columns = static_cast<int>(image.width);
    EXPECT_EQ(zqtest::colour_bars_problem(columns, static_cast<int>(image.height),
                                          [&](int x, int y) {
                                              // Three bytes a pixel, row after row: in a 640 wide
                                              // image, x = 2, y = 1 starts at (640 + 2) * 3 =
                                              // 1926.
                                              const uint8_t *p = &pixels[(size_t(y) * columns + x) * 3];
                                              return zqtest::rgb{p[0], p[1], p[2]};
                                          }),
              "");
}

// Rows count from 0, so row 2 is the third one offered. The case names become part of the test
// names and must stay unique, using only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Snapshot,
    ::testing::Values(snapshot_case{"as_the_node_is_set", {}, 0, 0},
                      snapshot_case{"by_row", {"--row", "2"}, 640, 480},
                      snapshot_case{"by_size_and_rate", {"--size", "1280x720", "--fps", "60"}, 1280, 720},
                      snapshot_case{"after_some_frames", {"--row", "1", "--frames", "5"}, 1280, 720}),
    [](const ::testing::TestParamInfo<snapshot_case> &tested) { return std::string(tested.param.name); });

// --list --json: the node's sizes and rates, numbered; a capture adds what was captured.
TEST_F(CameraCommand, JsonGivesTheOfferAndTheCapture) {
    tool_result r = run({"--list", "--json"});
    ASSERT_EQ(r.code, zqtools::exit_ok) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["node"], "/dev/video0");
    EXPECT_EQ(doc["serial"], "ZQ0001");
    ASSERT_EQ(doc["rows"].size(), 3u);
    EXPECT_EQ(doc["rows"][0]["width"], 1920);
    // The interval is a fraction of a second: 333333 / 10000000 is about 0.0333 s, or 30 frames a
    // second.
    EXPECT_EQ(doc["rows"][0]["interval"]["numerator"], 333333);
    EXPECT_EQ(doc["rows"][0]["interval"]["denominator"], 10000000);
    EXPECT_EQ(doc["rows"][2]["height"], 480);
    EXPECT_FALSE(doc.contains("capture"));

    r = run({"--row", "2", "--frames", "4", "--json"}, "capture");
    ASSERT_EQ(r.code, zqtools::exit_ok) << r.err;
    doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["capture"]["width"], 640);
    EXPECT_EQ(doc["capture"]["frames"], 4);
    EXPECT_EQ(doc["capture"]["configured_fps"], 60.0);
    // The measured rate depends on the machine's timing, so it is only required to be positive,
    // while the configured rate is compared exactly.
    EXPECT_GT(doc["capture"]["measured_fps"].get<double>(), 0.0);
    EXPECT_TRUE(doc["capture"]["snapshot"].is_null());
}

struct refusal_case {
    const char *name;
    std::vector<std::string> args;
    // In these cases 2 goes with a request that is malformed, contradictory or not offered, and 3
    // with a selection that matches no camera.
    int code;
    const char *message_part;
};

class Refusal : public CameraCommand, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(Refusal, SaysWhyAndTouchesNothing) {
    const refusal_case &c = GetParam();
    const tool_result r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "never.png"));
}

// The 1920x1080 case fails on its rate alone, since 60 fps is accepted at 1280x720. With one
// camera present, index 1 is already past the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        refusal_case{
            "row_not_offered", {"--row", "3", "--snapshot", "never.png"}, 2, "offers rows 0 to 2, not 3"},
        refusal_case{"size_not_offered", {"--size", "800x600"}, 2, "offers no 800x600; "},
        refusal_case{
            "rate_not_offered", {"--size", "1920x1080", "--fps", "60"}, 2, "offers no 1920x1080 at 60 fps; "},
        refusal_case{"any_size_at_rate", {"--fps", "29.97"}, 2, "offers no size at 29.97 fps; "},
        refusal_case{"no_such_serial", {"--serial", "NOSUCH"}, 3, "none of the 1 ZQ312 cameras"},
        refusal_case{"no_such_index", {"--index", "1"}, 3, "none of the 1 ZQ312 cameras"},
        refusal_case{"list_with_capture", {"--list", "--frames", "3"}, 2, "--list captures nothing"},
        refusal_case{"row_and_size", {"--row", "1", "--size", "640x480"}, 2, "excludes"},
        refusal_case{"bad_size", {"--size", "640by480"}, 2, "a size such as 1280x720"}),
    [](const ::testing::TestParamInfo<refusal_case> &tested) { return std::string(tested.param.name); });

// The chip leaves the bus while frames are captured: the capture ends with exit status 1 and says
// so; after a replug the camera captures again.
TEST_F(CameraCommand, AChipThatLeavesEndsTheCaptureAndComesBack) {
    // Polled by the main thread while the capture runs; `r` is not atomic and is read only after
    // the join.
    std::atomic<bool> done{false};
    tool_result r;
    std::thread capture([&] {
        // At row 2's 60 fps, 100000 frames take close to 28 minutes, so the capture cannot finish
        // before the unplug.
        r = run({"--row", "2", "--frames", "100000"}, "long");
        done = true;
    });
    // The capture streams once its file owns the node's buffers: another file may not change the
    // format then.  The size asked is the capture's own, so asking early changes nothing.
    const auto stream_owned = [] {
        const int fd = ::open("/dev/video0", O_RDWR | O_CLOEXEC);
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = 640;
        format.fmt.pix.height = 480;
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        // Only EBUSY counts as streaming; a failed open or another error means not yet, and the
        // poll tries again.
        const bool busy = fd >= 0 && ioctl(fd, VIDIOC_S_FMT, &format) != 0 && errno == EBUSY;
        if (fd >= 0)
            ::close(fd);
        return busy;
    };
    // An EXPECT, not an ASSERT: returning here would destroy a thread that is still joinable,
    // which terminates the program.
    EXPECT_TRUE(zqtest::eventually([&] { return stream_owned() && !done; }, 10s))
        << "the capture never started";
    // The unplug has to come before the join, because it is what ends the long capture.
    control("unplug 1");
    capture.join();
    EXPECT_EQ(r.code, zqtools::exit_device_error) << r.err;
    EXPECT_NE(r.err.find("left the bus"), std::string::npos) << r.err;

    control("plug 1");
    const tool_result again = run({"--row", "2", "--frames", "3"}, "again");
    EXPECT_EQ(again.code, zqtools::exit_ok) << again.err;
}

} // namespace
