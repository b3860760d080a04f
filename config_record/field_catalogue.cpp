// SPDX-License-Identifier: MIT
#include "config_record/field_catalogue.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <string>

#include "config_record/control_blocks.h"

namespace zq::record {
namespace {

// Finds which page and label show a field, given its path in the JSON form, from constant tables
// alone; nothing here holds changing state. PlaceOfField reads the first name: a "channels" path
// goes through ChannelPlace to FramePlace or ControlPlace, and any other path is looked up in
// kFields. Each step takes its part off the front of a PathReader and passes the remainder on by
// value. A name that no table holds ends the search with nullopt, while CatalogueFieldOf and
// RangeLabel throw instead.
constexpr std::string_view kGeneral = "General Config";

// clang-format off
constexpr std::array kFields = {
    CatalogueField{"record_length", kGeneral, "Record layout", "bytes", "4064 (current) or fewer (legacy)",
                   "The record's length word and the layout it stands for. A record keeps its layout.", true},
    CatalogueField{"layout", kGeneral, "Record layout", "", "current or legacy",
                   "The layout the record's length stands for.", true},
    CatalogueField{"general.max_power_hs", kGeneral, "Max Power, High and Full Speed (units of 2 mA)", "units of 2 mA",
                   "0 to 255", "bMaxPower at high and full speed: 0 to 255, in units of 2 mA (0 to 510 mA)."},
    CatalogueField{"general.max_power_ss", kGeneral, "Max Power, SuperSpeed (units of 8 mA)", "units of 8 mA",
                   "0 to 255", "bMaxPower at SuperSpeed: 0 to 255, in units of 8 mA (0 to 2040 mA)."},
    CatalogueField{"general.vendor_id", kGeneral, "Vendor ID", "", "0x0000 to 0xFFFF",
                   "USB vendor ID of the device descriptor: 0x and four hexadecimal digits, 0x0000 to 0xFFFF.",
                   true},
    CatalogueField{"general.product_id", kGeneral, "Product ID", "", "0x0000 to 0xFFFF",
                   "USB product ID of the device descriptor: 0x and four hexadecimal digits, 0x0000 to 0xFFFF. "
                   "It moves with Channel Config: one channel fewer, one less.", true},
    CatalogueField{"general.byte_11", "", "General byte 11", "", "0 to 255",
                   "Reserved: kept as read, shown on no page."},
    CatalogueField{"general.device_flags.fifo_clock", kGeneral, "FIFO Clock", "MHz", "100 MHz or 66 MHz",
                   "Clock of the parallel FIFO: 100 MHz or 66 MHz."},
    CatalogueField{"general.device_flags.fifo_mode", kGeneral, "FIFO Mode", "", "245 Mode or 600 Mode",
                   "FIFO bus mode: 245 Mode (one channel only) or 600 Mode (one to four channels)."},
    CatalogueField{"general.device_flags.power_source", kGeneral, "Bus-powered / Self-powered", "",
                   "bus-powered or self-powered", "Power source the configuration descriptor reports."},
    CatalogueField{"general.device_flags.remote_wakeup", kGeneral, "Remote wakeup", "", "on or off",
                   "Remote wakeup in the configuration descriptor: on or off."},
    CatalogueField{"general.device_flags.fifo_clock_in_suspend", kGeneral, "Keep FIFO Clock On in Suspend", "",
                   "on or off", "Keep the FIFO clock running while the chip is suspended: on or off."},
    CatalogueField{"general.device_flags.power_down_disabled", kGeneral, "Disable Chip Powerdown", "", "on or off",
                   "Keep the chip from powering down: on or off."},
    CatalogueField{"general.device_flags.bit_7", "", "Device flags bit 7", "", "0 or 1",
                   "Reserved: kept as read, shown on no page."},
    CatalogueField{"general.gpio01_config.gpio0.direction", kGeneral, "GPIO0 direction", "", "input or output",
                   "GPIO0 is an input or an output."},
    CatalogueField{"general.gpio01_config.gpio0.pull_control", kGeneral, "GPIO0 pull control", "",
                   "50K pull-down, Hi-Z or 50K pull-up", "Pull resistor of GPIO0: 50K pull-down, Hi-Z or 50K pull-up."},
    CatalogueField{"general.gpio01_config.gpio0.schmitt_trigger", kGeneral, "GPIO0 schmitt trigger", "", "on or off",
                   "Schmitt trigger on the GPIO0 input: on or off."},
    CatalogueField{"general.gpio01_config.gpio1.direction", kGeneral, "GPIO1 direction", "", "input or output",
                   "GPIO1 is an input or an output."},
    CatalogueField{"general.gpio01_config.gpio1.pull_control", kGeneral, "GPIO1 pull control", "",
                   "50K pull-down, Hi-Z or 50K pull-up", "Pull resistor of GPIO1: 50K pull-down, Hi-Z or 50K pull-up."},
    CatalogueField{"general.gpio01_config.gpio1.schmitt_trigger", kGeneral, "GPIO1 schmitt trigger", "", "on or off",
                   "Schmitt trigger on the GPIO1 input: on or off."},
    CatalogueField{"general.gpio2_config.gpio2.direction", kGeneral, "GPIO2 direction", "", "input or output",
                   "GPIO2 is an input or an output."},
    CatalogueField{"general.gpio2_config.gpio2.pull_control", kGeneral, "GPIO2 pull control", "",
                   "50K pull-down, Hi-Z or 50K pull-up", "Pull resistor of GPIO2: 50K pull-down, Hi-Z or 50K pull-up."},
    CatalogueField{"general.gpio2_config.gpio2.schmitt_trigger", kGeneral, "GPIO2 schmitt trigger", "", "on or off",
                   "Schmitt trigger on the GPIO2 input: on or off."},
    CatalogueField{"general.gpio2_config.interrupt_enabled", kGeneral, "Interrupt Enabled", "", "on or off",
                   "Offer the interrupt endpoint that carries the chip's notifications: on or off."},
    CatalogueField{"general.gpio2_config.bit_5", "", "GPIO2 configuration bit 5", "", "0 or 1",
                   "Reserved: every store clears it; shown on no page."},
    CatalogueField{"general.gpio2_config.bits_6_7", "", "GPIO2 configuration bits 6 and 7", "", "0 to 3",
                   "Reserved: kept as read, shown on no page."},
    CatalogueField{"general.bytes_44_107", "", "General bytes 44 to 107", "", "64 bytes",
                   "Reserved: kept as read, shown on no page."},
    CatalogueField{"general.fifo_alloc", "FIFO Channel pages", "FIFO Buffer", "2 KB", "DISABLE to 16K",
                   "FIFO buffer of each channel, chosen for all channels together in Buffer Settings; codes 5 to 8 "
                   "(a second group) are kept as read and shown on no page.", true},
    CatalogueField{"general.burst_alloc", "FIFO Channel pages", "Burst Buffer", "2 KB", "DISABLE to 16K",
                   "Burst buffer of each channel, chosen for all channels together in Buffer Settings; codes 5 to "
                   "8 (a second group) are kept as read and shown on no page.", true},
    CatalogueField{"general.revision", kGeneral, "Revision", "", "16 bytes",
                   "The firmware revision the record names; never written."},
    CatalogueField{"string_table.manufacturer", kGeneral, "Manufacturer", "characters", "at most 31 characters",
                   "Manufacturer string descriptor: at most 31 characters."},
    CatalogueField{"string_table.product", kGeneral, "Description", "characters", "at most 31 characters",
                   "Product string descriptor: at most 31 characters."},
    CatalogueField{"string_table.serial_number", kGeneral, "Serial Number", "characters", "at most 31 characters",
                   "Serial number string descriptor: at most 31 characters. Every chip on a bus needs a serial "
                   "number of its own.", true},
    CatalogueField{"string_table.channel_1_name", "FIFO Channel 1 \u203A Channel Settings", "Description", "characters",
                   "at most 31 characters", "The channel's name, as the camera shows it."},
    CatalogueField{"string_table.channel_2_name", "FIFO Channel 2 \u203A Channel Settings", "Description", "characters",
                   "at most 31 characters", "The channel's name, as the camera shows it."},
    CatalogueField{"string_table.channel_3_name", "FIFO Channel 3 \u203A Channel Settings", "Description", "characters",
                   "at most 31 characters", "The channel's name, as the camera shows it."},
    CatalogueField{"string_table.channel_4_name", "FIFO Channel 4 \u203A Channel Settings", "Description", "characters",
                   "at most 31 characters", "The channel's name, as the camera shows it."},
    CatalogueField{"string_table_copy", "", "String descriptors (second copy)", "", "",
                   "The chip's second copy of the strings: every store writes it from the first; shown on no page."},
    CatalogueField{"aux_config.i2c_speed", kGeneral, "I2C Speed", "", "Disabled, 1 MHz, 400 kHz or 100 kHz",
                   "Speed of the I2C master: Disabled, 1 MHz, 400 kHz or 100 kHz."},
    CatalogueField{"aux_config.bit_2", "", "Auxiliary configuration bit 2", "", "0 or 1",
                   "Reserved: kept as read, shown on no page."},
    CatalogueField{"aux_config.interrupt_interval", kGeneral, "Interrupt bInterval", "", "0 to 31",
                   "bInterval of the interrupt endpoint: 0 to 31."},
    CatalogueField{"i2c_address", kGeneral, "I2C Address", "", "0x00 to 0x7F",
                   "7-bit address of the I2C device: 0x and two hexadecimal digits, 0x00 to 0x7F."},
    CatalogueField{"tail", "", "Record tail", "", "",
                   "Bytes after the channels: kept as read, shown on no page."},
    CatalogueField{"bytes_after_layout", "", "Bytes after the layout", "", "",
                   "Bytes a longer record holds beyond its layout: kept as read, shown on no page."},
};
// clang-format on

// The channel fields, by JSON name, as the channel's pages label them.
constexpr std::array<ChannelFieldLabel, 5> kFormatLabels{
    {{"fourcc", "FCC"},
     {"bits_per_pixel", "Bits Per Pixel"},
     {"color_primaries", "Color Primaries"},
     {"transfer_characteristics", "Transfer Characteristics"},
     {"matrix_coefficients", "Matrix Coefficients"}}};
// FramePlace adds the row number to these labels, and FrameRowLabels hands them out in this order.
// LabelOf compares whole names, so a key must be spelled exactly as in the JSON path.
constexpr std::array<ChannelFieldLabel, 4> kRowLabels{{{"width", "Resolution(width)"},
                                                       {"height", "Resolution(height)"},
                                                       {"pixel_clock", "Pixel Clock"},
                                                       {"frame_interval", "FPS"}}};
// This is also the list of accepted speed names: FrameRowOfPath uses it only to test a name, so a
// key added here makes paths valid there too.
constexpr std::array<ChannelFieldLabel, 3> kSpeedPages{
    {{"full_speed", "FS Frame Info"}, {"high_speed", "HS Frame Info"}, {"super_speed", "SS Frame Info"}}};
// "resolution" is the step of a range here and has nothing to do with the "Resolution" labels of a
// frame row, so the two tables must stay apart.
constexpr std::array<ChannelFieldLabel, 4> kRangeItemLabels{
    {{"default", "Default"}, {"resolution", "Steps"}, {"minimum", "Min"}, {"maximum", "Max"}}};

// Titles of range pages follow the channel directly, through ChannelPage; they do not get the
// "Controls" step that ControlsPage puts in between.
constexpr std::string_view kCameraSettings = "Camera Settings Config";
constexpr std::string_view kProcessingSettings = "Processing Unit config";

// A range field's lanes and the settings page that shows them.
struct RangeLabels {
    // Joins three things: the group name in the JSON path, the RangeField of the same name and
    // these labels. A name that differs from its RangeField makes RangePlace return nullopt.
    std::string_view name;
    std::string_view page;
    // An entry that gives one label leaves the second an empty view, so its position must follow
    // the order of RangeField::lane_names.
    std::array<std::string_view, 2> lanes; // the second only for fields with two lanes
};
// The size is written out, so it must change with the list: too many entries fail to compile, but
// too few would leave entries with empty names at the end.
constexpr std::array<RangeLabels, 18> kRangeLabels{{
    {"exposure_abs", kCameraSettings, {"Exposure Time (Absolute)"}},
    {"focus_abs", kCameraSettings, {"Focus (Absolute)"}},
    {"iris_abs", kCameraSettings, {"Iris (Absolute)"}},
    {"zoom_abs", kCameraSettings, {"Objective Focal Length"}},
    {"pan_tilt_abs", kCameraSettings, {"Pan (Absolute)", "Tilt (Absolute)"}},
    {"roll_abs", kCameraSettings, {"Roll (Absolute)"}},
    {"backlight", kProcessingSettings, {"Backlight Compensation"}},
    {"brightness", kProcessingSettings, {"Brightness"}},
    {"contrast", kProcessingSettings, {"Contrast"}},
    {"gain", kProcessingSettings, {"Gain"}},
    {"hue", kProcessingSettings, {"Hue"}},
    {"saturation", kProcessingSettings, {"Saturation"}},
    {"sharpness", kProcessingSettings, {"Sharpness"}},
    {"gamma", kProcessingSettings, {"Gamma"}},
    {"wb_temperature", kProcessingSettings, {"White Balance Temperature"}},
    {"wb_component", kProcessingSettings, {"White Balance Blue", "White Balance Red"}},
    {"digital_multiplier", kProcessingSettings, {"Multiplier Step"}},
    {"digital_multiplier_limit", kProcessingSettings, {"Multiplier Limit"}},
}};

constexpr std::string_view kArrow = " \u203A ";
// Added to the label itself, so that a hidden field is recognisable wherever only the label is
// printed; FieldPlace::shown says the same to code.
constexpr std::string_view kHidden = " (kept as read, on no page)";

// Builds a new string from both views. A nested call is fine because the inner temporary lives
// until the end of the full expression, but a view of the result must not be kept longer.
std::string Joined(std::string_view a, std::string_view b) {
    return std::string(a) + std::string(b);
}

// Linear search for an exact, case-sensitive key. An empty key, which PathReader::Name gives at
// the end of a path, matches no entry, so a path that stops too early is refused here.
std::optional<std::string_view> LabelOf(std::span<const ChannelFieldLabel> labels, std::string_view key) {
    for (const ChannelFieldLabel &label : labels) {
        if (label.key == key)
            return label.label;
    }
    return std::nullopt;
}

// Reads a path from the front: a member name, an index, the dots between.
class PathReader {
public:
    // Copies only the view, so passing a reader by value is cheap and leaves the caller's position
    // untouched. The characters must outlive the reader.
    explicit PathReader(std::string_view path) : rest_(path) {}
    bool Done() const { return rest_.empty(); }
    std::string_view Rest() const { return rest_; }
    // The member name up to the next '.' or '[', and the '.' after it.
    std::string_view Name() {
        // With no separator left, end is npos and the name is the whole remainder. A '[' is not
        // consumed, so Index can follow: "rows[3].width" gives "rows" and leaves "[3].width".
        const std::size_t end = rest_.find_first_of(".[");
        const std::string_view name = rest_.substr(0, end);
        rest_.remove_prefix(name.size());
        // Only the dot is dropped. An empty remainder is checked first because front() needs at
        // least one character.
        if (!rest_.empty() && rest_.front() == '.')
            rest_.remove_prefix(1);
        return name;
    }
    // "[n]" and the '.' after it; nullopt (and nothing read) when the path goes on otherwise.
    std::optional<int> Index() {
        // The position changes only after the whole index has been accepted, so a caller can try
        // Index and still read the same text in another way.
        if (rest_.empty() || rest_.front() != '[')
            return std::nullopt;
        int value = 0;
        // Parses from just behind the bracket without needing a terminated string. Blanks and a
        // plus sign are refused, but a minus sign is accepted, which is why ChannelPlace also
        // tests for a negative number.
        const auto [end, error] = std::from_chars(rest_.data() + 1, rest_.data() + rest_.size(), value);
        // An empty "[]" or a number too large for int sets error. The end of the view is tested
        // before *end is read, so "[3" is refused without reading past the text.
        if (error != std::errc() || end == rest_.data() + rest_.size() || *end != ']')
            return std::nullopt;
        // Removes the digits and both brackets: for "[3].width" end stands 2 characters in, 3 are
        // removed, and the dot goes next, leaving "width".
        rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()) + 1);
        if (!rest_.empty() && rest_.front() == '.')
            rest_.remove_prefix(1);
        return value;
    }

private:
    std::string_view rest_;
};

// The channel counts from 0 in paths and from 1 on the pages, so channel 1 gives "FIFO Channel 2".
std::string ChannelPage(int channel, std::string_view page) {
    return "FIFO Channel " + std::to_string(channel + 1) + std::string(kArrow) + std::string(page);
}
std::string ControlsPage(int channel, std::string_view page) {
    return ChannelPage(channel, Joined(Joined("Controls", kArrow), page));
}

// Takes what follows "frames." and accepts three shapes: a speed with a format field, with a whole
// row, or with one column of a row. For "super_speed.rows[3].width" on channel 1 the label is
// "Resolution(width), row 4".
std::optional<FieldPlace> FramePlace(int channel, PathReader path) {
    const auto page = LabelOf(kSpeedPages, path.Name());
    if (!page)
        return std::nullopt;
    const std::string where = ControlsPage(channel, *page);
    const std::string_view part = path.Name();
    if (part == "format") {
        const auto label = LabelOf(kFormatLabels, path.Name());
        // Done() refuses text behind a known field, so "format.fourcc.x" gets no place rather than
        // that of its parent.
        if (!label || !path.Done())
            return std::nullopt;
        return FieldPlace{where, std::string(*label)};
    }
    // Index is called only after the name "rows", so an unknown part and a missing index both end
    // in the same nullopt.
    const auto row = part == "rows" ? path.Index() : std::nullopt;
    if (!row)
        return std::nullopt;
    // Must come before the column lookup, which would refuse the empty name of a path that ends at
    // the row.
    if (path.Done()) // the whole row
        return FieldPlace{where, "Row " + std::to_string(*row + 1)};
    const auto label = LabelOf(kRowLabels, path.Name());
    if (!label || !path.Done())
        return std::nullopt;
    return FieldPlace{where, std::string(*label) + ", row " + std::to_string(*row + 1)};
}

// The map bit of a JSON bit name; nullopt for a name that is no map bit.
std::optional<int> MapBitOf(std::string_view name) {
    // Asks MapBitName for each bit in turn instead of keeping a reverse table, so the names have
    // one source. The bit number is needed, not just a match, because ControlPlace picks the page
    // by it.
    for (int bit = 0; bit < 32; ++bit) {
        if (MapBitName(bit) == name)
            return bit;
    }
    return std::nullopt;
}

// Tells whether one of the bits 0 to count - 1 has this name. The naming function is a parameter,
// so the camera, processing and video standard flags share the loop.
template <typename NameOf>
bool IsBitName(std::string_view name, int count, NameOf name_of) {
    for (int bit = 0; bit < count; ++bit) {
        if (name_of(bit) == name)
            return true;
    }
    return false;
}

// Reads the lane name if the field has two lanes, then the range item if it has more than one
// value. RangeFields decides which parts the path must have; RangeLabels only supplies the text.
std::optional<FieldPlace> RangePlace(int channel, const RangeLabels &range, PathReader path) {
    const RangeField *field = nullptr;
    for (const RangeField &candidate : RangeFields()) {
        if (candidate.name == range.name)
            field = &candidate;
    }
    // Without the RangeField the number of lanes and values is unknown, so the path cannot be read
    // even though its label exists.
    if (field == nullptr)
        return std::nullopt;
    std::string_view label = range.lanes[0];
    if (field->lanes == 2) {
        // The lane is part of the path only for two-lane fields. On pan_tilt_abs the first lane
        // name selects "Pan (Absolute)" and the second "Tilt (Absolute)"; anything else is
        // refused.
        const std::string_view lane = path.Name();
        if (lane != field->lane_names[0] && lane != field->lane_names[1])
            return std::nullopt;
        label = range.lanes[lane == field->lane_names[0] ? 0 : 1];
    }
    // Such a field ends at its name or lane, and an item behind it is refused.
    if (field->values == 1) // a single value, no range items
        return path.Done() ? std::optional(FieldPlace{ChannelPage(channel, range.page), std::string(label)})
                           : std::nullopt;
    // The item is required here: "brightness.minimum" becomes "Brightness, Min", while
    // "brightness" alone gives nullopt.
    const auto item = LabelOf(kRangeItemLabels, path.Name());
    if (!item || !path.Done())
        return std::nullopt;
    return FieldPlace{ChannelPage(channel, range.page), Joined(Joined(label, ", "), *item)};
}

// Takes what follows "controls." and sorts it by group name: single bits first, then the special
// bytes, then the range fields.
std::optional<FieldPlace> ControlPlace(int channel, PathReader path) {
    const std::string_view group = path.Name();
    // Taken after the group name has been read. Bit names are compared with this whole remainder,
    // so a bit name with anything behind it does not match.
    const std::string_view tail = path.Rest();
    if (group == "read_map" || group == "write_map") {
        const auto bit = MapBitOf(tail);
        if (!bit)
            return std::nullopt;
        // Bits 0 to 14 are the camera terminal's (bit 4 is never set), the rest the processing unit's.
        return FieldPlace{ControlsPage(channel, *bit < 15 ? "Cam Terminal" : "Processing Unit"),
                          Joined(ControlBitLabel(tail), group == "read_map" ? ", Read" : ", Write")};
    }
    if (group == "camera_controls" || group == "processing_controls") {
        const bool camera = group == "camera_controls";
        // Bits 0 to 23 are tried. Camera and processing names are kept apart, so a processing bit
        // under "camera_controls" is refused unless the camera has a bit of that name.
        if (!IsBitName(tail, 24, camera ? CameraControlsBitName : ProcessingControlsBitName))
            return std::nullopt;
        return FieldPlace{ControlsPage(channel, camera ? "Cam Terminal" : "Processing Unit"),
                          Joined(ControlBitLabel(tail), " (bmControls, follows Read and Write)")};
    }
    if (group == "video_standards") {
        if (!IsBitName(tail, 8, VideoStandardsBitName))
            return std::nullopt;
        // The bit name itself serves as the label, without the ControlBitLabel step of the other
        // flag groups.
        return FieldPlace{ControlsPage(channel, "Video Standards"), std::string(tail)};
    }
    // With text behind the name this test fails and the path runs on to the range table, which has
    // no such entry, so the result is nullopt.
    if (group == "power_line_frequency" && path.Done())
        return FieldPlace{ChannelPage(channel, kProcessingSettings), "Power Line Frequency"};
    // The two false values are key and shown: the change can still be named, but no page has a
    // control for it.
    if (group == "byte_15" && path.Done())
        return FieldPlace{ChannelPage(channel, "Controls"),
                          "Control block byte 15 (the camera settings page writes 0; on no page)", false,
                          false};
    // The label takes over the remainder of the path to tell the bytes apart. The bare group name
    // is refused because it would name none of them.
    if (group == "not_interpreted" && !tail.empty()) // bytes the configurator does not interpret
        return FieldPlace{ChannelPage(channel, "Controls"), Joined(Joined("Control block ", tail), kHidden),
                          false, false};
    // Last resort: the reader stands behind the group name, just where RangePlace expects a lane
    // or an item.
    for (const RangeLabels &range : kRangeLabels) {
        if (range.name == group)
            return RangePlace(channel, range, path);
    }
    return std::nullopt;
}

// Expects the reader right behind "channels", at the bracket.
// "[1].frames.high_speed.format.fourcc" yields channel 1 and passes "high_speed.format.fourcc" to
// FramePlace.
std::optional<FieldPlace> ChannelPlace(PathReader path) {
    const auto channel = path.Index();
    // Channels run from 0 to 3; the later functions use the number in page titles without testing
    // it again.
    if (!channel || *channel < 0 || *channel >= 4)
        return std::nullopt;
    const std::string_view part = path.Name();
    if (part == "channel" && path.Done()) // the channel's number, which no record byte holds
        return FieldPlace{"FIFO Channel " + std::to_string(*channel + 1), "Channel number (the tab's)"};
    if (part == "frames")
        return FramePlace(*channel, path);
    if (part == "controls")
        return ControlPlace(*channel, path);
    return std::nullopt;
}

// `path` is `entry` or lies below it (".text", "[3]").
bool Covers(std::string_view entry, std::string_view path) {
    // substr shortens itself to the path's length, so a path shorter than the entry compares
    // unequal instead of failing.
    if (path.substr(0, entry.size()) != entry)
        return false;
    // Equal length is tested first, since path[entry.size()] exists only in a longer path. The
    // separator test keeps names that merely begin alike apart: "tail" covers "tail[3]" but not
    // "tailing".
    return path.size() == entry.size() || path[entry.size()] == '.' || path[entry.size()] == '[';
}

} // namespace

std::span<const CatalogueField> GeneralCatalogue() {
    return kFields;
}

// The pointer leads into the constant table and stays valid for the whole run, so callers may keep
// it.
const CatalogueField *FindCatalogueField(std::string_view path) {
    // The first match is enough because no entry lies below another. An entry added under an
    // existing one, such as "general.revision.text", would have to stand before it.
    for (const CatalogueField &field : kFields) {
        if (Covers(field.path, path))
            return &field;
    }
    return nullptr;
}

const CatalogueField &CatalogueFieldOf(std::string_view path) {
    if (const CatalogueField *field = FindCatalogueField(path))
        return *field;
    throw std::out_of_range("no catalogued field at " + std::string(path));
}

// Channel paths must branch off before the lookup, because kFields has no entries for them and
// would report them as unknown.
std::optional<FieldPlace> PlaceOfField(std::string_view path) {
    PathReader reader(path);
    const std::string_view top = reader.Name();
    if (top == "channels")
        return ChannelPlace(reader);
    // The lookup takes the full path, not the reader's remainder, since the entries begin with the
    // top name.
    const CatalogueField *field = FindCatalogueField(path);
    if (field == nullptr)
        return std::nullopt;
    const std::string label(field->label);
    if (top == "general") {
        // The first four buffer codes are the channels'; the others are a second group.
        const std::string_view name = reader.Name();
        // Index is tried for these two names only. "general.fifo_alloc[2]" gives 2 and goes to the
        // Channel Settings page of FIFO Channel 3, marked as key like its catalogue entry.
        const auto code = name == "fifo_alloc" || name == "burst_alloc" ? reader.Index() : std::nullopt;
        if (code && *code < 4)
            return FieldPlace{ChannelPage(*code, "Channel Settings"), label, true};
        // Reached for codes from 4 on. The whole array without an index has no code and falls
        // through to the general page its entry names.
        if (code)
            return FieldPlace{std::string(kGeneral),
                              label + " code " + std::to_string(*code) +
                                  " (second group, kept as read, on no page)",
                              false, false};
    }
    // An empty page marks a hidden field. It is filed under General Config so that it still has a
    // heading, with shown false and never as key.
    if (field->page.empty())
        return FieldPlace{std::string(kGeneral), label + std::string(kHidden), false, false};
    return FieldPlace{std::string(field->page), label, field->key};
}

// Splits a path into table and row, so that changes to one table can be grouped. What follows the
// row is not examined: "rows[3]" and "rows[3].width" give the same result.
std::optional<FrameRowPath> FrameRowOfPath(std::string_view path) {
    PathReader reader(path);
    // Each call moves the reader on, and || evaluates from left to right and stops at the first
    // mismatch, so the order of these tests is the order of the path's parts.
    if (reader.Name() != "channels" || !reader.Index() || reader.Name() != "frames" ||
        !LabelOf(kSpeedPages, reader.Name()) || reader.Name() != "rows")
        return std::nullopt;
    // Must be computed before Index moves the reader. In
    // "channels[1].frames.super_speed.rows[3].width" 9 of 44 characters remain, so rows_end is 35.
    const std::size_t rows_end = path.size() - reader.Rest().size(); // just after ".rows"
    const auto row = reader.Index();
    if (!row)
        return std::nullopt;
    // Cutting the 5 characters of ".rows" from 35 leaves the 30 of
    // "channels[1].frames.super_speed". The table is a view into the caller's path and must not
    // outlive it.
    return FrameRowPath{path.substr(0, rows_end - std::string_view(".rows").size()), *row};
}

std::span<const ChannelFieldLabel> FrameFormatLabels() {
    return kFormatLabels;
}
std::span<const ChannelFieldLabel> FrameRowLabels() {
    return kRowLabels;
}
std::span<const ChannelFieldLabel> RangeItemLabels() {
    return kRangeItemLabels;
}

std::string_view RangeLabel(std::string_view field_name, int lane) {
    for (const RangeLabels &range : kRangeLabels) {
        // at() throws std::out_of_range for a lane above 1, and for a negative one, which the cast
        // turns into a huge index. Lane 1 of a one-lane field gives an empty view.
        if (range.name == field_name)
            return range.lanes.at(static_cast<std::size_t>(lane));
    }
    throw std::out_of_range("no range field " + std::string(field_name));
}

} // namespace zq::record
