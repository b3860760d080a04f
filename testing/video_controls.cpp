// SPDX-License-Identifier: MIT
#include "testing/video_controls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>

#include "config_record/config_record.h"

namespace vchip {
namespace {

namespace cb = zq::record::ranges;
using zq::record::RangeField;

// Derives a V4L2 control list from a camera's UVC control bits and its configuration record, then
// answers reads and writes on it. The constructor goes through a fixed table, gives each offered
// control its range, flags and default value, adds the class headings and sorts by id, an order
// next_after() depends on. get() reads a stored value, while set() has check() validate and round
// a new one before storing it. Both the constructor and set() finish with
// follow_automatic_modes(), so the inactive flags match the current values. All state is in
// controls_.
enum class unit { camera, processing };

// One V4L2 control made of a UVC control: which unit and bmControls bit enable it, its bit in
// the record's read and write maps, and where its range lies in the control block.
struct mapping {
    unit source;
    // Counted from the lowest bit of the first bmControls byte, so bit 12 is bit 4 of the second
    // byte.
    int bm_bit;
    int map_bit;
    uint32_t id;
    uint32_t type;
    const char *name;
    const RangeField *range; // nullptr: a boolean or menu control with a fixed range
    // Picks one value where two controls share a range field: pan is 0 and tilt 1, blue is 0 and
    // red 1.
    int lane;
};

// Order matters where an id appears twice, as the constructor keeps the first offered row. Rows
// may also share a bit: bit 11 of the camera yields both pan and tilt.
const mapping mappings[] = {
    {unit::camera, 1, 0, V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", nullptr, 0},
    {unit::camera, 2, 1, V4L2_CID_EXPOSURE_AUTO_PRIORITY, V4L2_CTRL_TYPE_BOOLEAN,
     "Exposure, Dynamic Framerate", nullptr, 0},
    {unit::camera, 3, 2, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute",
     &cb::kExposureAbs, 0},
    {unit::camera, 5, 6, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Focus, Absolute", &cb::kFocusAbs,
     0},
    {unit::camera, 7, 7, V4L2_CID_IRIS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Iris, Absolute", &cb::kIrisAbs, 0},
    {unit::camera, 9, 9, V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Zoom, Absolute", &cb::kZoomAbs, 0},
    {unit::camera, 11, 11, V4L2_CID_PAN_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Pan, Absolute", &cb::kPanTiltAbs,
     0},
    {unit::camera, 11, 11, V4L2_CID_TILT_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Tilt, Absolute", &cb::kPanTiltAbs,
     1},
    {unit::processing, 0, 16, V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", &cb::kBrightness, 0},
    {unit::processing, 1, 17, V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", &cb::kContrast, 0},
    {unit::processing, 2, 20, V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", &cb::kHue, 0},
    {unit::processing, 3, 21, V4L2_CID_SATURATION, V4L2_CTRL_TYPE_INTEGER, "Saturation", &cb::kSaturation, 0},
    {unit::processing, 4, 22, V4L2_CID_SHARPNESS, V4L2_CTRL_TYPE_INTEGER, "Sharpness", &cb::kSharpness, 0},
    {unit::processing, 5, 23, V4L2_CID_GAMMA, V4L2_CTRL_TYPE_INTEGER, "Gamma", &cb::kGamma, 0},
    {unit::processing, 6, 24, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER,
     "White Balance Temperature", &cb::kWbTemperature, 0},
    {unit::processing, 7, 26, V4L2_CID_BLUE_BALANCE, V4L2_CTRL_TYPE_INTEGER, "Blue Balance",
     &cb::kWbComponent, 0},
    {unit::processing, 7, 26, V4L2_CID_RED_BALANCE, V4L2_CTRL_TYPE_INTEGER, "Red Balance", &cb::kWbComponent,
     1},
    {unit::processing, 8, 15, V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CTRL_TYPE_INTEGER,
     "Backlight Compensation", &cb::kBacklight, 0},
    {unit::processing, 9, 18, V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", &cb::kGain, 0},
    {unit::processing, 10, 19, V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency",
     nullptr, 0},
    {unit::processing, 11, 30, V4L2_CID_HUE_AUTO, V4L2_CTRL_TYPE_BOOLEAN, "Hue, Automatic", nullptr, 0},
    {unit::processing, 12, 25, V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN,
     "White Balance, Automatic", nullptr, 0},
    // The driver maps the component's automatic mode to the same control; the first one wins.
    {unit::processing, 13, 27, V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN,
     "White Balance, Automatic", nullptr, 0},
};

// A manual control that is inactive while its automatic control holds anything but `manual`.
struct automatic_mode {
    uint32_t control;
    uint32_t automatic;
    int32_t manual;
};

// One automatic control may govern several rows: automatic white balance switches the temperature,
// blue and red controls together.
const automatic_mode automatic_modes[] = {
    {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, 0},
    {V4L2_CID_BLUE_BALANCE, V4L2_CID_AUTO_WHITE_BALANCE, 0},
    {V4L2_CID_RED_BALANCE, V4L2_CID_AUTO_WHITE_BALANCE, 0},
    {V4L2_CID_HUE, V4L2_CID_HUE_AUTO, 0},
};

bool bit_set(const std::array<uint8_t, 3> &bits, int bit) {
    // For bit 12 this shifts the second byte right by 4, so 0x10 there counts as set. The three
    // bytes allow bits 0 to 23.
    return (bits[static_cast<size_t>(bit / 8)] >> (bit % 8) & 1) != 0;
}

int32_t to_int32(int64_t v) {
    // Saturates, because a plain cast could turn a large bound into a negative one.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The range of an integer control from the record, made usable: a resolution of at least 1, the
// smaller bound first, the default inside.  Without a readable record: 0 to 255, default 128.
void integer_range(const std::optional<zq::record::ConfigRecord> &record, const mapping &m,
                   video_control *c) {
    zq::record::Range r{128, 1, 0, 255};
    if (record)
        r = zq::record::GetRange(*record, 0, *m.range, m.lane);
    // The bounds are ordered before the default is clamped, since std::clamp needs the lower one
    // first. A record with minimum 100, maximum -100, resolution 0 and default 500 becomes -100 to
    // 100, step 1, default 100.
    c->minimum = to_int32(std::min(r.minimum, r.maximum));
    c->maximum = to_int32(std::max(r.minimum, r.maximum));
    c->step = to_int32(std::max<int64_t>(1, r.resolution < 0 ? -r.resolution : r.resolution));
    c->default_value = std::clamp(to_int32(r.default_value), c->minimum, c->maximum);
}

void fixed_range(const std::optional<zq::record::ConfigRecord> &record, const mapping &m, video_control *c) {
    if (m.type == V4L2_CTRL_TYPE_BOOLEAN) {
        c->minimum = 0;
        c->maximum = 1;
        // The automatic hue and white balance controls start switched on, so the manual controls
        // they govern start inactive.
        c->default_value = m.id == V4L2_CID_EXPOSURE_AUTO_PRIORITY ? 0 : 1;
    } else if (m.id == V4L2_CID_EXPOSURE_AUTO) {
        c->minimum = 0;
        // The range 0 to 3 has gaps: only 1 and 3 are in the menu, and check() refuses 0 and 2.
        c->maximum = V4L2_EXPOSURE_APERTURE_PRIORITY;
        c->menu = {{V4L2_EXPOSURE_MANUAL, "Manual Mode"},
                   {V4L2_EXPOSURE_APERTURE_PRIORITY, "Aperture Priority Mode"}};
        c->default_value = V4L2_EXPOSURE_APERTURE_PRIORITY;
    } else { // power line frequency, its default the record's
        c->minimum = 0;
        c->maximum = 2;
        c->menu = {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}};
        // Without a readable record the default is 50 Hz. A stored value above 2 has no menu entry
        // here and falls back to 50 Hz too.
        const auto stored = record ? static_cast<int32_t>(zq::record::GetPowerLineFrequency(*record, 0)) : 1;
        c->default_value = stored <= 2 ? stored : 1;
    }
}

video_control class_control(uint32_t id, const char *name) {
    video_control c;
    c.id = id;
    c.type = V4L2_CTRL_TYPE_CTRL_CLASS;
    c.name = name;
    c.step = 0;
    // With both flags set a heading can be neither read nor written: get() stops at the write-only
    // flag and check() at the read-only one, each with EACCES.
    c.flags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;
    return c;
}

} // namespace

video_controls::video_controls(const uvc_controls &function, const std::vector<uint8_t> &record) {
    std::string error;
    const std::optional<zq::record::ConfigRecord> r = zq::record::ConfigRecord::FromImage(record, &error);
    // An unreadable record leaves both maps at zero, which sets no access flag below, so the
    // controls stay readable and writable.
    const uint32_t read_map = r ? zq::record::ReadMap(*r, 0) : 0;
    const uint32_t write_map = r ? zq::record::WriteMap(*r, 0) : 0;
    for (const mapping &m : mappings) {
        // The find() test is what makes the first row win when two rows give the same id.
        if (!bit_set(m.source == unit::camera ? function.camera : function.processing, m.bm_bit) ||
            find(m.id))
            continue;
        video_control c;
        c.id = m.id;
        c.type = m.type;
        c.name = m.name;
        if (m.range)
            integer_range(r, m, &c);
        else
            fixed_range(r, m, &c);
        // A flag is set only when the two maps disagree. A control missing from both is treated
        // like one present in both.
        const bool readable = (read_map >> m.map_bit & 1) != 0, writable = (write_map >> m.map_bit & 1) != 0;
        if (readable && !writable)
            c.flags |= V4L2_CTRL_FLAG_READ_ONLY;
        else if (writable && !readable)
            c.flags |= V4L2_CTRL_FLAG_WRITE_ONLY;
        c.value = c.default_value;
        controls_.push_back(c);
    }
    const auto has_class = [this](uint32_t cls) {
        return std::any_of(controls_.begin(), controls_.end(),
                           [cls](const video_control &c) { return V4L2_CTRL_ID2CLASS(c.id) == cls; });
    };
    // A heading appears only if its class has a control. Its id is the lowest of its class, so the
    // sort puts it ahead of them.
    if (has_class(V4L2_CTRL_CLASS_USER))
        controls_.push_back(class_control(V4L2_CID_USER_CLASS, "User Controls"));
    if (has_class(V4L2_CTRL_CLASS_CAMERA))
        controls_.push_back(class_control(V4L2_CID_CAMERA_CLASS, "Camera Controls"));
    std::sort(controls_.begin(), controls_.end(),
              [](const video_control &a, const video_control &b) { return a.id < b.id; });
    // Needs the complete list, as it looks up both controls of each pair. Nothing is reported,
    // since these are the starting flags.
    follow_automatic_modes(nullptr);
}

void video_controls::follow_automatic_modes(std::vector<uint32_t> *changed) {
    for (const automatic_mode &mode : automatic_modes) {
        // Stays valid through the inner loop, which changes flags but never adds or removes a
        // control.
        const video_control *automatic = find(mode.automatic);
        for (video_control &c : controls_) {
            // When the automatic control is not offered, the manual one keeps its flags and so
            // stays active.
            if (c.id != mode.control || automatic == nullptr)
                continue;
            // With exposure mode 3 (aperture priority) the exposure time is inactive. Setting the
            // mode to 1 (manual) clears the flag and reports the exposure time's id; setting 1
            // again reports nothing.
            const uint32_t flags = automatic->value != mode.manual
                                       ? c.flags | V4L2_CTRL_FLAG_INACTIVE
                                       : c.flags & ~uint32_t{V4L2_CTRL_FLAG_INACTIVE};
            if (flags != c.flags && changed != nullptr)
                changed->push_back(c.id);
            c.flags = flags;
        }
    }
}

const video_control *video_controls::find(uint32_t id) const {
    for (const video_control &c : controls_)
        if (c.id == id)
            return &c;
    return nullptr;
}

const video_control *video_controls::next_after(uint32_t id) const {
    // The first larger id is the nearest one only because controls_ is sorted. An id of 0 gives
    // the first control, and null marks the end.
    for (const video_control &c : controls_)
        if (c.id > id)
            return &c;
    return nullptr;
}

int video_controls::get(uint32_t id, int32_t *value) const {
    const video_control *c = find(id);
    if (c == nullptr)
        return EINVAL;
    // On either error *value is left as it was.
    if ((c->flags & V4L2_CTRL_FLAG_WRITE_ONLY) != 0)
        return EACCES;
    *value = c->value;
    return 0;
}

int video_controls::check(uint32_t id, int32_t *value) const {
    const video_control *c = find(id);
    if (c == nullptr)
        return EINVAL;
    if ((c->flags & V4L2_CTRL_FLAG_READ_ONLY) != 0)
        return EACCES;
    // Out of range is an error for a menu only; other types are clamped below. For the exposure
    // mode, 4 gives ERANGE while 2, in range but not offered, gives EINVAL.
    if (*value < c->minimum || *value > c->maximum) {
        if (c->type == V4L2_CTRL_TYPE_MENU)
            return ERANGE;
    } else if (c->type == V4L2_CTRL_TYPE_MENU) {
        const bool offered = std::any_of(c->menu.begin(), c->menu.end(),
                                         [value](const auto &item) { return item.first == *value; });
        return offered ? 0 : EINVAL;
    }
    const int64_t v = std::clamp<int64_t>(*value, c->minimum, c->maximum);
    // Guards the division below against a step of 0.
    const int64_t step = std::max(1, c->step);
    // Rounds to the nearest step counted from the minimum, in 64 bits because the span of two
    // int32_t bounds can exceed 32. With 0 to 255 and step 10, 47 becomes 50, while 255 rounds to
    // 260 and is cut back to 255.
    const int64_t steps = (v - c->minimum + step / 2) / step;
    *value = static_cast<int32_t>(std::min<int64_t>(c->minimum + steps * step, c->maximum));
    return 0;
}

int video_controls::set(uint32_t id, int32_t value, std::vector<uint32_t> *flags_changed) {
    // check() rewrites the local value, so the rounded one is stored. It does not look at the
    // inactive flag: a manual value can be set while the automatic mode is on.
    if (const int error = check(id, &value))
        return error;
    for (video_control &c : controls_)
        if (c.id == id)
            c.value = value;
    // Runs after the value is stored, because the flags are worked out from the automatic
    // controls' current values.
    follow_automatic_modes(flags_changed);
    return 0;
}

} // namespace vchip
