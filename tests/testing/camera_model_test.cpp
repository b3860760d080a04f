// SPDX-License-Identifier: MIT
// What the virtual camera's node is built from: the UVC function read back from the descriptors
// the chip presents (frames of one size merged, each interval once, empty rows left out), and
// the V4L2 controls made of the record's control block (which controls, their ranges made
// usable, read-only and write-only from the maps, values checked as the driver checks them).
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "config_record/config_record.h"
#include "testing/uvc_camera_descriptors.h"
#include "testing/video_controls.h"

namespace {

using vchip::video_frame;

struct frames_case {
    const char *name;
    std::vector<video_frame> rows;     // as the record's frame table holds them
    std::vector<video_frame> expected; // as the host reads them back
};

class FramesReadBack : public ::testing::TestWithParam<frames_case> {};

TEST_P(FramesReadBack, FromTheDescriptors) {
    const frames_case &c = GetParam();
    vchip::uvc_function function{{}, vchip::default_video_format()};
    function.format.frames = c.rows;
    function.format.color_primaries = 4;
    const std::optional<vchip::uvc_function> read = vchip::read_uvc_function(vchip::zq312_uvc_spec(function));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->format.frames.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(read->format.frames[i].width, c.expected[i].width) << i;
        EXPECT_EQ(read->format.frames[i].height, c.expected[i].height) << i;
        EXPECT_EQ(read->format.frames[i].intervals, c.expected[i].intervals) << i;
    }
    EXPECT_EQ(read->format.fourcc, function.format.fourcc);
    EXPECT_EQ(read->format.bits_per_pixel, 16);
    EXPECT_EQ(read->format.color_primaries, 4);
    EXPECT_EQ(read->controls.camera, function.controls.camera);
    EXPECT_EQ(read->controls.processing, function.controls.processing);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FramesReadBack,
    ::testing::Values(frames_case{"one_row_one_interval", {{640, 480, {333333}}}, {{640, 480, {333333}}}},
                      frames_case{"same_size_rows_share_a_frame",
                                  {{1280, 720, {333333}}, {640, 480, {166666}}, {1280, 720, {166666}}},
                                  {{1280, 720, {333333, 166666}}, {640, 480, {166666}}}},
                      frames_case{"a_repeated_interval_counts_once",
                                  {{800, 600, {400000}}, {800, 600, {400000}}},
                                  {{800, 600, {400000}}}},
                      frames_case{
                          "rows_without_size_or_interval_are_left_out",
                          {{0, 480, {333333}}, {640, 0, {333333}}, {320, 240, {}}, {160, 120, {2000000}}},
                          {{160, 120, {2000000}}}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(CameraFunction, NothingWithoutAStreamingInterface) {
    vchip::device_spec spec = vchip::zq312_camera_spec(4, false);
    spec.interfaces.pop_back(); // the video streaming interface
    EXPECT_FALSE(vchip::read_uvc_function(spec).has_value());
}

// A record whose channel 1 offers brightness (read and write), contrast (read only) and gain
// (write only) and the auto-exposure mode, with `brightness` as brightness's range.
std::vector<uint8_t> record_with(zq::record::Range brightness) {
    using namespace zq::record;
    ConfigRecord r = ConfigRecord::Blank(4064);
    ControlFlags flags;
    flags[ProcessingControl::kBrightness] = {true, true};
    flags[ProcessingControl::kContrast] = {true, false};
    flags[ProcessingControl::kGain] = {false, true};
    flags[CameraControl::kAutoExposureMode] = {true, true};
    StoreControlFlags(r, 0, flags);
    SetRange(r, 0, ranges::kBrightness, brightness);
    SetRange(r, 0, ranges::kContrast, {10, 1, 0, 20});
    SetRange(r, 0, ranges::kGain, {5, 1, 0, 10});
    const auto image = r.Image();
    return {image.begin(), image.end()};
}

vchip::uvc_controls enabled_by(const std::vector<uint8_t> &image) {
    std::string error;
    const auto r = zq::record::ConfigRecord::FromImage(image, &error);
    const uint32_t camera = zq::record::CameraControls(*r, 0),
                   processing = zq::record::ProcessingControls(*r, 0);
    return {
        {static_cast<uint8_t>(camera), static_cast<uint8_t>(camera >> 8), static_cast<uint8_t>(camera >> 16)},
        {static_cast<uint8_t>(processing), static_cast<uint8_t>(processing >> 8),
         static_cast<uint8_t>(processing >> 16)},
        0};
}

TEST(CameraControls, TheRecordsControlsWithTheirRangesAndAccess) {
    const auto image = record_with({-5, 2, -20, 40});
    const vchip::video_controls controls(enabled_by(image), image);
    const vchip::video_control *brightness = controls.find(V4L2_CID_BRIGHTNESS);
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->minimum, -20);
    EXPECT_EQ(brightness->maximum, 40);
    EXPECT_EQ(brightness->step, 2);
    EXPECT_EQ(brightness->default_value, -5);
    EXPECT_EQ(brightness->flags, 0u);
    ASSERT_NE(controls.find(V4L2_CID_CONTRAST), nullptr);
    EXPECT_EQ(controls.find(V4L2_CID_CONTRAST)->flags, static_cast<uint32_t>(V4L2_CTRL_FLAG_READ_ONLY));
    ASSERT_NE(controls.find(V4L2_CID_GAIN), nullptr);
    EXPECT_EQ(controls.find(V4L2_CID_GAIN)->flags, static_cast<uint32_t>(V4L2_CTRL_FLAG_WRITE_ONLY));
    EXPECT_EQ(controls.find(V4L2_CID_HUE), nullptr) << "the record does not enable hue";
    // Class controls head each class, in id order.
    EXPECT_EQ(controls.next_after(0)->id, static_cast<uint32_t>(V4L2_CID_USER_CLASS));
    EXPECT_EQ(controls.next_after(V4L2_CID_GAIN)->id, static_cast<uint32_t>(V4L2_CID_CAMERA_CLASS));
    EXPECT_EQ(controls.next_after(V4L2_CID_CAMERA_CLASS)->id, static_cast<uint32_t>(V4L2_CID_EXPOSURE_AUTO));
    EXPECT_EQ(controls.next_after(V4L2_CID_EXPOSURE_AUTO), nullptr);
}

// A range a record may hold that V4L2 cannot show as it stands.
TEST(CameraControls, RangesAreMadeUsable) {
    const auto image = record_with({90, 0, 50, -50}); // bounds swapped, no resolution, default outside
    const vchip::video_controls controls(enabled_by(image), image);
    const vchip::video_control *brightness = controls.find(V4L2_CID_BRIGHTNESS);
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->minimum, -50);
    EXPECT_EQ(brightness->maximum, 50);
    EXPECT_EQ(brightness->step, 1);
    EXPECT_EQ(brightness->default_value, 50);
}

struct check_case {
    uint32_t id;
    int32_t asked;
    int error;
    int32_t stored; // when error is 0
};

class ControlChecks : public ::testing::TestWithParam<check_case> {};

TEST_P(ControlChecks, AsTheDriverAnswers) {
    const auto image = record_with({0, 4, -20, 40});
    vchip::video_controls controls(enabled_by(image), image);
    const check_case &c = GetParam();
    EXPECT_EQ(controls.set(c.id, c.asked), c.error);
    int32_t value = 0;
    if (c.error == 0 && controls.get(c.id, &value) == 0) {
        EXPECT_EQ(value, c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ControlChecks,
    ::testing::Values(check_case{V4L2_CID_BRIGHTNESS, 8, 0, 8},         // on a step
                      check_case{V4L2_CID_BRIGHTNESS, 9, 0, 8},         // rounded to the step
                      check_case{V4L2_CID_BRIGHTNESS, 1000, 0, 40},     // clamped
                      check_case{V4L2_CID_BRIGHTNESS, -1000, 0, -20},   // clamped
                      check_case{V4L2_CID_CONTRAST, 5, EACCES, 0},      // read only
                      check_case{V4L2_CID_GAIN, 5, 0, 0},               // write only: set, not read
                      check_case{V4L2_CID_EXPOSURE_AUTO, 1, 0, 1},      // manual mode
                      check_case{V4L2_CID_EXPOSURE_AUTO, 2, EINVAL, 0}, // a mode the camera lacks
                      check_case{V4L2_CID_EXPOSURE_AUTO, 4, ERANGE, 0}, // beyond the menu
                      check_case{V4L2_CID_USER_CLASS, 0, EACCES, 0},    // a class has no value
                      check_case{V4L2_CID_SATURATION, 1, EINVAL, 0}));  // not offered

TEST(CameraControls, AWriteOnlyControlCannotBeRead) {
    const auto image = record_with({0, 1, 0, 1});
    const vchip::video_controls controls(enabled_by(image), image);
    int32_t value = 0;
    EXPECT_EQ(controls.get(V4L2_CID_GAIN, &value), EACCES);
    EXPECT_EQ(controls.get(V4L2_CID_BRIGHTNESS, &value), 0);
}

// A manual control is inactive while its automatic mode is on, as the driver flags it; switching
// the mode tells which controls changed.
struct automatic_case {
    const char *name;
    uint32_t control;
    uint32_t automatic;
    int32_t manual;
    int32_t automatic_on;
};

class AutomaticModes : public ::testing::TestWithParam<automatic_case> {};

TEST_P(AutomaticModes, FlagTheManualControlInactive) {
    const automatic_case &c = GetParam();
    // Auto-exposure mode and exposure time; hue, white balance temperature and components, and
    // their automatic modes.
    const vchip::uvc_controls function{{0x0A, 0x00, 0x00}, {0xC4, 0x18, 0x00}, 0};
    vchip::video_controls controls(function, {});
    const auto inactive = [&] {
        const vchip::video_control *control = controls.find(c.control);
        return control != nullptr && (control->flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
    };
    ASSERT_NE(controls.find(c.control), nullptr);
    EXPECT_TRUE(inactive()) << "the automatic mode is on by default";

    std::vector<uint32_t> changed;
    ASSERT_EQ(controls.set(c.automatic, c.manual, &changed), 0);
    EXPECT_FALSE(inactive());
    EXPECT_NE(std::find(changed.begin(), changed.end(), c.control), changed.end());
    int32_t value = 0;
    EXPECT_EQ(controls.set(c.control, 1, nullptr), 0) << "an active manual control takes a value";
    EXPECT_EQ(controls.get(c.control, &value), 0);

    changed.clear();
    ASSERT_EQ(controls.set(c.automatic, c.automatic_on, &changed), 0);
    EXPECT_TRUE(inactive());
    EXPECT_NE(std::find(changed.begin(), changed.end(), c.control), changed.end());

    changed.clear();
    ASSERT_EQ(controls.set(c.automatic, c.automatic_on, &changed), 0);
    EXPECT_TRUE(changed.empty()) << "no change, no flags changed";
}

INSTANTIATE_TEST_SUITE_P(
    Controls, AutomaticModes,
    ::testing::Values(automatic_case{"white_balance_temperature", V4L2_CID_WHITE_BALANCE_TEMPERATURE,
                                     V4L2_CID_AUTO_WHITE_BALANCE, 0, 1},
                      automatic_case{"blue_balance", V4L2_CID_BLUE_BALANCE, V4L2_CID_AUTO_WHITE_BALANCE, 0,
                                     1},
                      automatic_case{"red_balance", V4L2_CID_RED_BALANCE, V4L2_CID_AUTO_WHITE_BALANCE, 0, 1},
                      automatic_case{"hue", V4L2_CID_HUE, V4L2_CID_HUE_AUTO, 0, 1},
                      automatic_case{"exposure_time", V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO,
                                     V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY}),
    [](const ::testing::TestParamInfo<automatic_case> &tested) { return std::string(tested.param.name); });

} // namespace
