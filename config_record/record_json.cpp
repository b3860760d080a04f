// SPDX-License-Identifier: MIT
#include "config_record/record_json.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <nlohmann/json.hpp>
#include <span>
#include <utility>
#include <vector>

#include "config_record/bit_fields.h"
#include "config_record/buffer_allocation.h"
#include "config_record/control_blocks.h"
#include "config_record/display_texts.h"
#include "config_record/frame_tables.h"
#include "config_record/general_section.h"
#include "config_record/strings.h"

namespace zq::record {
namespace {

using Json = nlohmann::ordered_json;

// Renders a record as ordered JSON and rebuilds one from such text. Each section has an encoding
// function and a decoding counterpart that must ask for the same member names, because decoding
// refuses missing and unknown members alike. Bytes without a readable form travel as hex, so
// decoding can put them back. Decoding parses the text, looks for members given twice, then fills
// a builder section by section; the record length comes first because it fixes the layout.
// Decoding errors are thrown internally and become a reason text in the public function.
constexpr std::array<std::string_view, kSpeedCount> kSpeedKeys{"full_speed", "high_speed", "super_speed"};
// A key's position is cast to RangeItem when encoding and when decoding, so this order and the
// enum's must stay in step.
constexpr std::array<std::string_view, 4> kRangeItemKeys{"default", "resolution", "minimum", "maximum"};
// Stands in for the hex of a copy that equals its slot. It cannot be taken for that hex, which has
// two digits for each byte of a slot.
constexpr std::string_view kSameAsStringTable = "same";

// ---------------------------------------------------------------------------------------------
// Shared helpers

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

// The digit count is a minimum width filled with zeros: HexId(9, 4) gives "0x0009".
std::string HexId(unsigned value, int digits) {
    // Room for "0x", the eight digits a 32-bit value can need and the terminator, 11 characters in
    // all.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

// The second number is the last offset, not the end: offset 8 with size 4 gives "bytes_8_11".
// Encoder and decoder both build their keys here, so this spelling is part of the file format.
std::string ByteRangeKey(std::size_t offset, std::size_t size) {
    if (size == 1)
        return "byte_" + std::to_string(offset);
    return "bytes_" + std::to_string(offset) + "_" + std::to_string(offset + size - 1);
}

// A string slot is in its plain form when PutStringDescriptor with its text rebuilds it exactly.
bool IsPlainStringSlot(std::span<const std::uint8_t> slot) {
    const std::uint8_t length = slot[0];
    // An all-zero slot fails here because its type byte is 0. It is then written with its raw
    // bytes, which keeps it distinct from a descriptor with empty text (length 2, type 3).
    if (slot[1] != kStringDescriptorType || length < 2 || length % 2 != 0 || length > kStringSlotSize)
        return false;
    // Leftover bytes behind the descriptor would be lost if only the text were written, so they
    // make the slot not plain.
    for (std::size_t i = length; i < slot.size(); ++i) {
        if (slot[i] != 0)
            return false;
    }
    return true;
}

// Trusts neither the type byte nor the length byte, so that a malformed slot still yields some
// text to show beside its raw bytes.
std::u16string SlotText(std::span<const std::uint8_t> slot) {
    std::u16string text;
    if (slot[0] < 2)
        return text;
    // A length byte of 200 asks for 198 bytes, but only 62 follow the two header bytes, so at most
    // 31 units are read. An odd length loses its half unit: 7 leaves 5 bytes, hence 2 units.
    const std::size_t bytes = std::min<std::size_t>(slot[0] - 2u, kStringSlotSize - 2);
    for (std::size_t i = 0; i < bytes / 2; ++i) {
        // Units are stored low byte first: 41 00 becomes U+0041.
        text.push_back(static_cast<char16_t>(slot[2 + 2 * i] | (slot[3 + 2 * i] << 8)));
    }
    return text;
}

// The revision is plain when it is printable ASCII up to its first 0 and only zeros after it.
bool IsPlainRevision(std::span<const std::uint8_t> bytes) {
    bool ended = false;
    for (std::uint8_t b : bytes) {
        // Content after the first zero would not show in the text, so such a revision has to carry
        // its raw bytes.
        if (ended && b != 0)
            return false;
        if (b == 0)
            ended = true;
        else if (b < 0x20 || b > 0x7E)
            return false;
    }
    return true;
}

// What a person sees of a revision that is not plain: printable ASCII, '.' for other bytes.
std::string RevisionDisplay(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        if (b == 0)
            break;
        // The decoder calls this again to compare "text" with "raw", so a change to the
        // replacement character also changes which documents are accepted.
        text.push_back(b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.');
    }
    return text;
}

// All four bytes must lie in 0x20 to 0x7E, so the order in which they are tested does not matter.
// A code of 0 fails at its first byte.
bool IsPrintableFourcc(std::uint32_t fourcc) {
    for (int i = 0; i < 4; ++i) {
        const auto c = (fourcc >> (8 * i)) & 0xFF;
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Encoding

Json EnumJson(texts::TextList list, unsigned code) {
    // A code with a list entry becomes its text and any other code stays a number. Code() accepts
    // both forms, so values without an entry can be written and read back.
    if (auto text = texts::TextOf(list, code))
        return std::string(*text);
    return code;
}

// Keys come from name(bit), lowest bit first. The names within one map must differ: two bits
// sharing a name would collapse into one member here, and DecodeBits would then set both from it.
Json BitsJson(std::uint32_t value, int count, std::string_view (*name)(int)) {
    Json out = Json::object();
    for (int bit = 0; bit < count; ++bit)
        out[std::string(name(bit))] = ((value >> bit) & 1u) != 0;
    return out;
}

Json GpioJson(const ConfigRecord &r, int gpio) {
    Json pin = Json::object();
    pin["direction"] = EnumJson(texts::kGpioDirection, static_cast<unsigned>(GetGpioDirection(r, gpio)));
    pin["pull_control"] = EnumJson(texts::kGpioPull, static_cast<unsigned>(GetGpioPull(r, gpio)));
    pin["schmitt_trigger"] = GetGpioSchmittTrigger(r, gpio);
    return pin;
}

// Members appear in the order they are inserted, which ordered_json keeps and DiffRecords follows
// when it reports changes. DecodeGeneral has to ask for exactly these names, so a member added
// here must be added there as well.
Json GeneralJson(const ConfigRecord &r) {
    Json g = Json::object();
    g["max_power_hs"] = MaxPowerHs(r);
    g["max_power_ss"] = MaxPowerSs(r);
    g["vendor_id"] = HexId(VendorId(r), 4);
    g["product_id"] = HexId(ProductId(r), 4);

    Json flags = Json::object();
    flags["fifo_clock"] = EnumJson(texts::kFifoClock, static_cast<unsigned>(GetFifoClock(r)));
    flags["fifo_mode"] = EnumJson(texts::kFifoMode, static_cast<unsigned>(GetFifoMode(r)));
    flags["power_source"] = EnumJson(texts::kPowerSource, static_cast<unsigned>(GetPowerSource(r)));
    flags["remote_wakeup"] = GetRemoteWakeup(r);
    flags["fifo_clock_in_suspend"] = GetFifoClockInSuspend(r);
    flags["power_down_disabled"] = GetPowerDownDisabled(r);
    // This and the other members named after bit positions carry bits that have no named setting,
    // so that decoding can restore them.
    flags["bit_7"] = GetBits(r, bits::kDeviceFlagsBit7);
    g["device_flags"] = std::move(flags);

    Json gpio01 = Json::object();
    gpio01["gpio0"] = GpioJson(r, 0);
    gpio01["gpio1"] = GpioJson(r, 1);
    g["gpio01_config"] = std::move(gpio01);

    Json gpio2 = Json::object();
    gpio2["gpio2"] = GpioJson(r, 2);
    gpio2["interrupt_enabled"] = GetInterruptEnabled(r);
    gpio2["bit_5"] = GetBits(r, bits::kGpio2Bit5);
    gpio2["bits_6_7"] = GetBits(r, bits::kGpio2Bits6To7);
    g["gpio2_config"] = std::move(gpio2);

    g[ByteRangeKey(general::kReservedByte11, 1)] = ToHex(r.Bytes(general::kReservedByte11, 1));

    Json fifo = Json::array();
    Json burst = Json::array();
    for (int i = 0; i < kAllocCodeCount; ++i) {
        fifo.push_back(EnumJson(texts::kFifoBuffer, FifoAlloc(r, i)));
        // A burst code is not a position in the text list. It is mapped to an index first, and
        // only a code that has one can be written as text; any other is written as its number.
        const auto burst_index = BurstCodeToIndex(BurstAlloc(r, i));
        if (burst_index)
            burst.push_back(std::string(texts::kBurstBuffer[static_cast<std::size_t>(*burst_index)]));
        else
            burst.push_back(BurstAlloc(r, i));
    }
    g["fifo_alloc"] = std::move(fifo);
    g["burst_alloc"] = std::move(burst);

    const auto revision = RevisionBytes(r);
    // The plain form is a string that can be edited directly. The other form pairs a display text
    // with the raw bytes, and decoding takes its bytes from the latter.
    if (IsPlainRevision(revision)) {
        g["revision"] = RevisionText(r);
    } else {
        g["revision"] = Json{{"text", RevisionDisplay(revision)}, {"raw", ToHex(revision)}};
    }
    g[ByteRangeKey(general::kReserved44, general::kReserved44Size)] =
        ToHex(r.Bytes(general::kReserved44, general::kReserved44Size));
    return g;
}

Json StringTableJson(const ConfigRecord &r) {
    Json table = Json::object();
    for (StringSlot slot : kAllStringSlots) {
        const auto bytes = r.Bytes(StringSlotOffset(slot), kStringSlotSize);
        bool lossless = false;
        std::string text = Utf16ToUtf8(SlotText(bytes), &lossless);
        // Both tests are needed. A well-formed descriptor can still hold UTF-16 that UTF-8 cannot
        // carry, such as a lone surrogate, and its text alone could not restore the slot.
        if (IsPlainStringSlot(bytes) && lossless) {
            table[std::string(StringSlotName(slot))] = std::move(text);
        } else {
            table[std::string(StringSlotName(slot))] = Json{{"text", std::move(text)}, {"raw", ToHex(bytes)}};
        }
    }
    return table;
}

Json StringCopiesJson(const ConfigRecord &r) {
    Json copies = Json::object();
    for (StringSlot slot : kAllStringSlots) {
        const auto copy = StringCopyOffset(slot);
        // A slot without a copy gets no member at all. DecodeStrings skips the same slots, so a
        // member for one would be refused there as unknown.
        if (!copy)
            continue;
        const auto copy_bytes = r.Bytes(*copy, kStringSlotSize);
        // Whole slots are compared and not their texts, so a difference in the bytes behind a
        // descriptor is enough to have the copy written as hex.
        const bool same = copy_bytes == r.Bytes(StringSlotOffset(slot), kStringSlotSize);
        copies[std::string(StringSlotName(slot))] =
            same ? std::string(kSameAsStringTable) : ToHex(copy_bytes);
    }
    return copies;
}

Json FrameSectionJson(const ConfigRecord &r, int channel, Speed speed) {
    const FormatHeader header = GetFormatHeader(r, channel, speed);
    Json format = Json::object();
    // The most readable form that fits wins: the text of the format list, then the four characters
    // themselves, then a plain number for codes that do not print.
    if (auto index = FormatIndexForFourcc(header.fourcc)) {
        format["fourcc"] = std::string(FormatTable()[static_cast<std::size_t>(*index)].list_text);
    } else if (IsPrintableFourcc(header.fourcc)) {
        format["fourcc"] = FourccToText(header.fourcc);
    } else {
        format["fourcc"] = header.fourcc;
    }
    format["bits_per_pixel"] = header.bits_per_pixel;
    format["color_primaries"] = EnumJson(texts::kColorPrimaries, header.color_primaries);
    format["transfer_characteristics"] =
        EnumJson(texts::kTransferCharacteristics, header.transfer_characteristics);
    format["matrix_coefficients"] = EnumJson(texts::kMatrixCoefficients, header.matrix_coefficients);

    Json rows = Json::array();
    // The row count depends on the layout, and DecodeFrameSection demands the same count, so every
    // row is written, including unused ones.
    const int count = static_cast<int>(RowsPerFrameTable(r.layout()));
    for (int row = 0; row < count; ++row) {
        const FrameRow f = GetFrameRow(r, channel, speed, row);
        // Braces that hold only pairs starting with a string make nlohmann build an object here
        // and not an array of arrays.
        rows.push_back(Json{{"width", f.width},
                            {"height", f.height},
                            {"pixel_clock", f.pixel_clock},
                            {"frame_interval", f.frame_interval}});
    }
    return Json{{"format", std::move(format)}, {"rows", std::move(rows)}};
}

// Collects the default, resolution, minimum and maximum of one lane. RangeIndex turns item and
// lane into the position of the value within the field.
Json RangeJson(const ConfigRecord &r, int channel, const RangeField &field, int lane) {
    Json out = Json::object();
    for (std::size_t item = 0; item < kRangeItemKeys.size(); ++item) {
        out[std::string(kRangeItemKeys[item])] =
            GetRangeValue(r, channel, field, RangeIndex(field, static_cast<RangeItem>(item), lane));
    }
    return out;
}

Json ControlsJson(const ConfigRecord &r, int channel) {
    Json c = Json::object();
    // The bit counts here and in DecodeControls must agree, since each bit is a member of its own
    // and the decoder accepts neither more nor fewer.
    c["read_map"] = BitsJson(ReadMap(r, channel), 32, MapBitName);
    c["write_map"] = BitsJson(WriteMap(r, channel), 32, MapBitName);
    c["camera_controls"] = BitsJson(CameraControls(r, channel), 24, CameraControlsBitName);
    c["processing_controls"] = BitsJson(ProcessingControls(r, channel), 24, ProcessingControlsBitName);
    c["video_standards"] = BitsJson(VideoStandards(r, channel), 8, VideoStandardsBitName);
    c[ByteRangeKey(control_block::kReservedByte15, 1)] = ControlReservedByte15(r, channel);
    for (const RangeField &field : RangeFields()) {
        // The field table decides the shape: a single value becomes a bare number, one lane an
        // object of four items, and several lanes an object of such objects keyed by lane name.
        // DecodeControls reads the same table.
        if (field.values == 1) {
            c[std::string(field.name)] = GetRangeValue(r, channel, field, 0);
        } else if (field.lanes == 1) {
            c[std::string(field.name)] = RangeJson(r, channel, field, 0);
        } else {
            Json lanes = Json::object();
            for (int lane = 0; lane < field.lanes; ++lane) {
                lanes[std::string(field.lane_names[static_cast<std::size_t>(lane)])] =
                    RangeJson(r, channel, field, lane);
            }
            c[std::string(field.name)] = std::move(lanes);
        }
    }
    c["power_line_frequency"] =
        EnumJson(texts::kPowerLineFrequency, static_cast<unsigned>(GetPowerLineFrequency(r, channel)));
    Json kept = Json::object();
    const std::size_t block = ControlBlockOffset(r.layout(), channel);
    for (const ByteRange &range : UninterpretedControlBytes()) {
        // The table's offsets count from the start of a control block, so the block's own offset
        // is added to reach the bytes. The key keeps the relative offset and is therefore the same
        // in each channel.
        kept[ByteRangeKey(range.offset, range.size)] = ToHex(r.Bytes(block + range.offset, range.size));
    }
    c["not_interpreted"] = std::move(kept);
    return c;
}

Json AuxJson(const ConfigRecord &r) {
    Json aux = Json::object();
    aux["i2c_speed"] = EnumJson(texts::kI2cSpeed, static_cast<unsigned>(GetI2cSpeed(r)));
    aux["bit_2"] = GetBits(r, bits::kAuxBit2);
    aux["interrupt_interval"] = GetInterruptInterval(r);
    return aux;
}

// The tail closes either layout, so its end is where surplus bytes begin.
std::size_t LayoutEnd(Layout layout) {
    return TailOffset(layout) + kTailSize;
}

std::size_t BytesAfterLayout(const ConfigRecord &r) {
    const std::size_t end = LayoutEnd(r.layout());
    // A record may stop at or before the end of its layout. Comparing first keeps the unsigned
    // subtraction from wrapping to a huge count.
    return r.record_length() > end ? r.record_length() - end : 0;
}

// ---------------------------------------------------------------------------------------------
// Decoding

struct DecodeError {
    // Complete with the field's path, so RecordFromJson hands it to the caller unchanged.
    std::string message;
};

// Throwing abandons the half-filled builder, so no partial record gets out. Because this does not
// return, functions such as Integer can end with a call to it and need no value to give back.
[[noreturn]] void Fail(const std::string &path, const std::string &what) {
    throw DecodeError{path + ": " + what};
}

// An object whose members must be exactly the ones asked for.
class Members {
public:
    // Holds a reference to the object, so the JSON value must outlive this reader. The path is
    // moved into path_, which the body has to use because the parameter has been emptied.
    Members(const Json &j, std::string path) : json_(j), path_(std::move(path)) {
        if (!j.is_object())
            Fail(path_, "expected an object");
    }
    // Looks the member up and notes its name for Done. A member read from the JSON value by any
    // other way would not be noted, and Done would report it as unknown.
    const Json &operator[](std::string_view key) {
        auto it = json_.find(std::string(key));
        if (it == json_.end())
            Fail(path_, "missing member \"" + std::string(key) + "\"");
        asked_.emplace_back(key);
        return *it;
    }
    std::string Path(std::string_view key) const { return path_ + "." + std::string(key); }
    // Every member must have been asked for; anything else is a typo or a field of another layout.
    void Done() const {
        // Has to run after the last member was asked for, or members still to be read would be
        // reported as unknown.
        for (auto it = json_.begin(); it != json_.end(); ++it) {
            if (std::find(asked_.begin(), asked_.end(), it.key()) == asked_.end()) {
                Fail(path_, "unknown member \"" + it.key() + "\"");
            }
        }
    }

private:
    const Json &json_;
    std::string path_;
    std::vector<std::string> asked_;
};

std::int64_t Integer(const Json &j, const std::string &path, std::int64_t min, std::int64_t max) {
    // Tested first because is_number_integer is also true for unsigned numbers. Comparing as
    // unsigned catches values above the int64 range, which would turn negative if they were cast
    // before the comparison. Casting max relies on it not being negative.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(max))
            Fail(path, "value " + std::to_string(v) + " is above " + std::to_string(max));
        return static_cast<std::int64_t>(v);
    }
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v < min || v > max) {
            Fail(path, "value " + std::to_string(v) + " is outside " + std::to_string(min) + " to " +
                           std::to_string(max));
        }
        return v;
    }
    // A number such as 4.0 also ends here: the parser stores it as floating point, even though its
    // value is whole.
    Fail(path, "expected an integer");
}

bool Boolean(const Json &j, const std::string &path) {
    if (!j.is_boolean())
        Fail(path, "expected true or false");
    return j.get<bool>();
}

// Returns a reference into the parsed document, valid only as long as that document lives.
const std::string &String(const Json &j, const std::string &path) {
    if (!j.is_string())
        Fail(path, "expected a string");
    return j.get_ref<const std::string &>();
}

// A list text of `list`, or a number up to max_code for codes the list has no text for.
unsigned Code(const Json &j, const std::string &path, texts::TextList list, unsigned max_code) {
    if (j.is_string()) {
        // max_code is not applied to texts: a list entry gives whatever code the list holds for
        // it. Only the numeric form below is bounded.
        if (auto code = texts::CodeOf(list, j.get_ref<const std::string &>()))
            return *code;
        Fail(path, "\"" + j.get_ref<const std::string &>() + "\" is not an entry of the list");
    }
    return static_cast<unsigned>(Integer(j, path, 0, max_code));
}

std::vector<std::uint8_t> HexBytes(const Json &j, const std::string &path, std::size_t size) {
    const std::string &text = String(j, path);
    // The length must match exactly, so no byte is left out or filled in. With size 0 only an
    // empty string passes, which bytes_after_layout relies on when nothing follows the layout.
    if (text.size() != 2 * size) {
        Fail(path,
             "expected " + std::to_string(size) + " bytes as " + std::to_string(2 * size) + " hex digits");
    }
    auto nibble = [&](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9')
            return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<std::uint8_t>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F')
            return static_cast<std::uint8_t>(c - 'A' + 10);
        Fail(path, "'" + std::string(1, c) + "' is not a hex digit");
    };
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The first digit of a pair is the high one: "3a" gives (3 << 4) | 10, which is 0x3A.
        out[i] = static_cast<std::uint8_t>((nibble(text[2 * i]) << 4) | nibble(text[2 * i + 1]));
    }
    return out;
}

// "0x" followed by 1 to `digits` hex digits, as the pages show IDs and addresses.
unsigned HexNumber(const Json &j, const std::string &path, int digits) {
    const std::string &text = String(j, path);
    // With digits set to 4 a text has 3 to 6 characters: "0x9" and "0x1209" pass, "0x12090" does
    // not. This limit keeps the value within the integer type that the caller casts it to.
    if (text.size() < 3 || text.size() > static_cast<std::size_t>(2 + digits) || text[0] != '0' ||
        (text[1] != 'x' && text[1] != 'X')) {
        Fail(path, "expected \"0x\" and 1 to " + std::to_string(digits) + " hex digits");
    }
    unsigned value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        unsigned d = 0;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            Fail(path, "'" + std::string(1, c) + "' is not a hex digit");
        // For "0x12" the value goes from 0 to 1 and then to 1 * 16 + 2 = 18.
        value = value * 16 + d;
    }
    return value;
}

// Used for all three pins, although their bits lie in two different groups. The path tells them
// apart in messages, for instance general.gpio2_config.gpio2.direction.
void DecodeGpio(ConfigRecord &r, const Json &j, const std::string &path, int gpio) {
    Members m(j, path);
    SetGpioDirection(
        r, gpio,
        static_cast<GpioDirection>(Code(m["direction"], m.Path("direction"), texts::kGpioDirection, 1)));
    SetGpioPull(r, gpio,
                static_cast<GpioPull>(Code(m["pull_control"], m.Path("pull_control"), texts::kGpioPull, 3)));
    SetGpioSchmittTrigger(r, gpio, Boolean(m["schmitt_trigger"], m.Path("schmitt_trigger")));
    m.Done();
}

// Members are looked up by name, so their order in the document is free. The setters write
// straight into the record being built; a failure further down throws and discards what was
// already set.
void DecodeGeneral(ConfigRecord &r, const Json &j) {
    Members g(j, "general");
    SetMaxPowerHs(r, static_cast<std::uint8_t>(Integer(g["max_power_hs"], g.Path("max_power_hs"), 0, 255)));
    SetMaxPowerSs(r, static_cast<std::uint8_t>(Integer(g["max_power_ss"], g.Path("max_power_ss"), 0, 255)));
    SetVendorId(r, static_cast<std::uint16_t>(HexNumber(g["vendor_id"], g.Path("vendor_id"), 4)));
    SetProductId(r, static_cast<std::uint16_t>(HexNumber(g["product_id"], g.Path("product_id"), 4)));
    {
        // The block ends this reader's scope, but leaving it checks nothing: the class has no
        // destructor that would do so. Each nested object therefore needs its own call to Done.
        Members f(g["device_flags"], g.Path("device_flags"));
        SetFifoClock(
            r, static_cast<FifoClock>(Code(f["fifo_clock"], f.Path("fifo_clock"), texts::kFifoClock, 3)));
        SetFifoMode(r, static_cast<FifoMode>(Code(f["fifo_mode"], f.Path("fifo_mode"), texts::kFifoMode, 1)));
        SetPowerSource(r, static_cast<PowerSource>(
                              Code(f["power_source"], f.Path("power_source"), texts::kPowerSource, 1)));
        SetRemoteWakeup(r, Boolean(f["remote_wakeup"], f.Path("remote_wakeup")));
        SetFifoClockInSuspend(r, Boolean(f["fifo_clock_in_suspend"], f.Path("fifo_clock_in_suspend")));
        SetPowerDownDisabled(r, Boolean(f["power_down_disabled"], f.Path("power_down_disabled")));
        SetBits(r, bits::kDeviceFlagsBit7,
                static_cast<std::uint8_t>(Integer(f["bit_7"], f.Path("bit_7"), 0, 1)));
        f.Done();
    }
    {
        Members g01(g["gpio01_config"], g.Path("gpio01_config"));
        DecodeGpio(r, g01["gpio0"], g01.Path("gpio0"), 0);
        DecodeGpio(r, g01["gpio1"], g01.Path("gpio1"), 1);
        g01.Done();
    }
    {
        Members g2(g["gpio2_config"], g.Path("gpio2_config"));
        DecodeGpio(r, g2["gpio2"], g2.Path("gpio2"), 2);
        SetInterruptEnabled(r, Boolean(g2["interrupt_enabled"], g2.Path("interrupt_enabled")));
        SetBits(r, bits::kGpio2Bit5, static_cast<std::uint8_t>(Integer(g2["bit_5"], g2.Path("bit_5"), 0, 1)));
        SetBits(r, bits::kGpio2Bits6To7,
                static_cast<std::uint8_t>(Integer(g2["bits_6_7"], g2.Path("bits_6_7"), 0, 3)));
        g2.Done();
    }
    const std::string byte11 = ByteRangeKey(general::kReservedByte11, 1);
    r.PutBytes(general::kReservedByte11, HexBytes(g[byte11], g.Path(byte11), 1));
    {
        const Json &fifo = g["fifo_alloc"];
        const Json &burst = g["burst_alloc"];
        // Kind and size are settled before the loop, because indexing a const nlohmann array does
        // no bounds check of its own.
        if (!fifo.is_array() || fifo.size() != kAllocCodeCount)
            Fail(g.Path("fifo_alloc"), "expected 8 entries");
        if (!burst.is_array() || burst.size() != kAllocCodeCount)
            Fail(g.Path("burst_alloc"), "expected 8 entries");
        for (int i = 0; i < kAllocCodeCount; ++i) {
            const auto at = static_cast<std::size_t>(i);
            SetFifoAlloc(
                r, i,
                static_cast<std::uint8_t>(Code(fifo[at], g.Path("fifo_alloc") + "[" + std::to_string(i) + "]",
                                               texts::kFifoBuffer, 255)));
            const std::string burst_path = g.Path("burst_alloc") + "[" + std::to_string(i) + "]";
            if (burst[at].is_string()) {
                // The limit of 0 plays no part, since only strings come this way. The result is a
                // position in the burst list and not yet a stored code.
                const unsigned index = Code(burst[at], burst_path, texts::kBurstBuffer, 0);
                // Reverses the mapping done in GeneralJson. The dereference relies on each entry
                // of the burst list having a code.
                SetBurstAlloc(r, i, *BurstIndexToCode(static_cast<int>(index)));
            } else {
                SetBurstAlloc(r, i, static_cast<std::uint8_t>(Integer(burst[at], burst_path, 0, 255)));
            }
        }
    }
    {
        const Json &rev = g["revision"];
        // Starts as zeros, so a short text is padded: "1.2" is stored as 31 2E 32 and thirteen
        // zeros.
        std::array<std::uint8_t, general::kRevisionSize> bytes{};
        if (rev.is_string()) {
            const std::string &text = rev.get_ref<const std::string &>();
            if (text.size() > bytes.size())
                Fail(g.Path("revision"), "longer than 16 characters");
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto c = static_cast<unsigned char>(text[i]);
                // This also refuses an embedded zero, which would end the text early when the
                // revision is read back.
                if (c < 0x20 || c > 0x7E)
                    Fail(g.Path("revision"),
                         "only printable ASCII fits; use {\"text\", \"raw\"} for other bytes");
                bytes[i] = c;
            }
        } else {
            Members rv(rev, g.Path("revision"));
            const auto raw = HexBytes(rv["raw"], rv.Path("raw"), bytes.size());
            std::copy(raw.begin(), raw.end(), bytes.begin());
            // The text repeats what raw already says and is only compared. Without this test, an
            // edit made to the text alone would be dropped without notice.
            if (String(rv["text"], rv.Path("text")) != RevisionDisplay(bytes)) {
                Fail(rv.Path("text"), "does not match raw; edit raw, or give the revision as a plain string");
            }
            rv.Done();
        }
        SetRevisionBytes(r, bytes);
    }
    const std::string reserved = ByteRangeKey(general::kReserved44, general::kReserved44Size);
    r.PutBytes(general::kReserved44, HexBytes(g[reserved], g.Path(reserved), general::kReserved44Size));
    g.Done();
}

// Fills the table first and the copies second. The order matters: a copy given as "same" is read
// back from the slot that the first loop has just written.
void DecodeStrings(ConfigRecord &r, const Json &table_json, const Json &copies_json) {
    Members table(table_json, "string_table");
    for (StringSlot slot : kAllStringSlots) {
        const std::string name(StringSlotName(slot));
        const Json &entry = table[name];
        std::string error;
        if (entry.is_string()) {
            if (!PutStringDescriptorUtf8(r, slot, entry.get_ref<const std::string &>(), &error))
                Fail(table.Path(name), error);
            continue;
        }
        Members m(entry, table.Path(name));
        const auto raw = HexBytes(m["raw"], m.Path("raw"), kStringSlotSize);
        // StringTableJson derived the text by the same conversion, so even a slot that does not
        // convert cleanly matches as long as neither member was edited.
        if (String(m["text"], m.Path("text")) != Utf16ToUtf8(SlotText(raw))) {
            Fail(m.Path("text"), "does not match raw; edit raw, or give the slot as a plain string");
        }
        m.Done();
        r.PutBytes(StringSlotOffset(slot), raw);
    }
    table.Done();

    Members copies(copies_json, "string_table_copy");
    for (StringSlot slot : kAllStringSlots) {
        const auto copy = StringCopyOffset(slot);
        if (!copy)
            continue;
        const std::string name(StringSlotName(slot));
        const Json &entry = copies[name];
        if (entry.is_string() && entry.get_ref<const std::string &>() == kSameAsStringTable) {
            // The source is the record under construction and not the document, so a text edited
            // in the string table reaches its copy without being given twice.
            r.PutBytes(*copy, r.Bytes(StringSlotOffset(slot), kStringSlotSize));
        } else {
            r.PutBytes(*copy, HexBytes(entry, copies.Path(name), kStringSlotSize));
        }
    }
    copies.Done();
}

std::uint32_t DecodeFourcc(const Json &j, const std::string &path) {
    if (j.is_string()) {
        const std::string &text = j.get_ref<const std::string &>();
        // Exactly four characters are taken as the code itself, listed or not, and the list is
        // searched only for texts of other lengths. A list text of four characters therefore has
        // to spell its own code.
        if (text.size() == 4)
            return MakeFourcc(text[0], text[1], text[2], text[3]);
        for (const FormatEntry &entry : FormatTable()) {
            if (entry.list_text == text)
                return entry.fourcc;
        }
        Fail(path, "\"" + text + "\" is neither a format of the list nor four characters");
    }
    return static_cast<std::uint32_t>(Integer(j, path, 0, std::numeric_limits<std::uint32_t>::max()));
}

void DecodeFrameSection(ConfigRecord &r, const Json &j, const std::string &path, int channel, Speed speed) {
    Members s(j, path);
    {
        Members f(s["format"], s.Path("format"));
        FormatHeader header;
        header.fourcc = DecodeFourcc(f["fourcc"], f.Path("fourcc"));
        header.bits_per_pixel =
            static_cast<std::uint8_t>(Integer(f["bits_per_pixel"], f.Path("bits_per_pixel"), 0, 255));
        header.color_primaries = static_cast<std::uint8_t>(
            Code(f["color_primaries"], f.Path("color_primaries"), texts::kColorPrimaries, 255));
        header.transfer_characteristics =
            static_cast<std::uint8_t>(Code(f["transfer_characteristics"], f.Path("transfer_characteristics"),
                                           texts::kTransferCharacteristics, 255));
        header.matrix_coefficients = static_cast<std::uint8_t>(
            Code(f["matrix_coefficients"], f.Path("matrix_coefficients"), texts::kMatrixCoefficients, 255));
        f.Done();
        SetFormatHeader(r, channel, speed, header);
    }
    const Json &rows = s["rows"];
    // The record has had its layout since the builder was created, so the count is known before
    // any row is read. A legacy document with the longer row list of the current layout fails
    // here.
    const std::size_t count = RowsPerFrameTable(r.layout());
    if (!rows.is_array() || rows.size() != count) {
        Fail(s.Path("rows"), "expected " + std::to_string(count) + " rows for this layout");
    }
    for (std::size_t row = 0; row < count; ++row) {
        // The index becomes part of the path, so a bad number in the fourth row is reported under
        // rows[3].
        Members m(rows[row], s.Path("rows") + "[" + std::to_string(row) + "]");
        FrameRow f;
        f.width = static_cast<std::uint16_t>(Integer(m["width"], m.Path("width"), 0, 0xFFFF));
        f.height = static_cast<std::uint16_t>(Integer(m["height"], m.Path("height"), 0, 0xFFFF));
        f.pixel_clock =
            static_cast<std::uint32_t>(Integer(m["pixel_clock"], m.Path("pixel_clock"), 0, 0xFFFFFFFF));
        f.frame_interval =
            static_cast<std::uint32_t>(Integer(m["frame_interval"], m.Path("frame_interval"), 0, 0xFFFFFFFF));
        m.Done();
        SetFrameRow(r, channel, speed, static_cast<int>(row), f);
    }
    s.Done();
}

// Each bit must be present by name, including those that are false. A bit left out is an error and
// is not read as 0.
std::uint32_t DecodeBits(const Json &j, const std::string &path, int count, std::string_view (*name)(int)) {
    Members m(j, path);
    std::uint32_t value = 0;
    for (int bit = 0; bit < count; ++bit) {
        const std::string key(name(bit));
        // The unsigned 1 keeps the shift well defined for bit 31. With bits 0 and 3 true the
        // result is 1 | 8 = 9.
        if (Boolean(m[key], m.Path(key)))
            value |= 1u << bit;
    }
    m.Done();
    return value;
}

void DecodeRange(ConfigRecord &r, const Json &j, const std::string &path, int channel,
                 const RangeField &field, int lane) {
    // The limits follow from the field's width in bytes: two bytes allow -32768 to 32767 when
    // signed and 0 to 65535 otherwise. The 64-bit 1 is needed because an unsigned four-byte field
    // shifts by 32, which a 32-bit integer cannot do.
    const std::int64_t min = field.is_signed ? -(std::int64_t{1} << (8 * field.width - 1)) : 0;
    const std::int64_t max = field.is_signed ? (std::int64_t{1} << (8 * field.width - 1)) - 1
                                             : (std::int64_t{1} << (8 * field.width)) - 1;
    // Such a field was written as a bare number and has no item names to look up; the lane is not
    // used.
    if (field.values == 1) {
        SetRangeValue(r, channel, field, 0, Integer(j, path, min, max));
        return;
    }
    Members m(j, path);
    for (std::size_t item = 0; item < kRangeItemKeys.size(); ++item) {
        const std::string key(kRangeItemKeys[item]);
        SetRangeValue(r, channel, field, RangeIndex(field, static_cast<RangeItem>(item), lane),
                      Integer(m[key], m.Path(key), min, max));
    }
    m.Done();
}

// Channels count from 0 here, as in the accessors; only the document's "channel" member counts
// from 1. The names asked for must match those that ControlsJson writes.
void DecodeControls(ConfigRecord &r, const Json &j, const std::string &path, int channel) {
    Members c(j, path);
    SetReadMap(r, channel, DecodeBits(c["read_map"], c.Path("read_map"), 32, MapBitName));
    SetWriteMap(r, channel, DecodeBits(c["write_map"], c.Path("write_map"), 32, MapBitName));
    SetCameraControls(r, channel,
                      DecodeBits(c["camera_controls"], c.Path("camera_controls"), 24, CameraControlsBitName));
    SetProcessingControls(
        r, channel,
        DecodeBits(c["processing_controls"], c.Path("processing_controls"), 24, ProcessingControlsBitName));
    SetVideoStandards(r, channel,
                      static_cast<std::uint8_t>(DecodeBits(c["video_standards"], c.Path("video_standards"), 8,
                                                           VideoStandardsBitName)));
    const std::string byte15 = ByteRangeKey(control_block::kReservedByte15, 1);
    SetControlReservedByte15(r, channel,
                             static_cast<std::uint8_t>(Integer(c[byte15], c.Path(byte15), 0, 255)));
    for (const RangeField &field : RangeFields()) {
        const std::string name(field.name);
        // Fields with a single value also come through here, so they must be listed with one lane.
        // DecodeRange then tells a bare number from an object of four items.
        if (field.lanes == 1) {
            DecodeRange(r, c[name], c.Path(name), channel, field, 0);
            continue;
        }
        Members lanes(c[name], c.Path(name));
        for (int lane = 0; lane < field.lanes; ++lane) {
            const std::string lane_name(field.lane_names[static_cast<std::size_t>(lane)]);
            DecodeRange(r, lanes[lane_name], lanes.Path(lane_name), channel, field, lane);
        }
        lanes.Done();
    }
    SetPowerLineFrequency(
        r, channel,
        static_cast<PowerLineFrequency>(Code(c["power_line_frequency"], c.Path("power_line_frequency"),
                                             texts::kPowerLineFrequency, 255)));
    Members kept(c["not_interpreted"], c.Path("not_interpreted"));
    const std::size_t block = ControlBlockOffset(r.layout(), channel);
    // Both directions walk this one table. When a byte range leaves it because a named field takes
    // over, the member disappears from encoding and decoding together.
    for (const ByteRange &range : UninterpretedControlBytes()) {
        const std::string key = ByteRangeKey(range.offset, range.size);
        // HexBytes insists on exactly range.size bytes, so the write cannot spill into
        // neighbouring fields.
        r.PutBytes(block + range.offset, HexBytes(kept[key], kept.Path(key), range.size));
    }
    kept.Done();
    c.Done();
}

void DecodeAux(ConfigRecord &r, const Json &j) {
    Members a(j, "aux_config");
    SetI2cSpeed(r, static_cast<I2cSpeed>(Code(a["i2c_speed"], a.Path("i2c_speed"), texts::kI2cSpeed, 3)));
    SetBits(r, bits::kAuxBit2, static_cast<std::uint8_t>(Integer(a["bit_2"], a.Path("bit_2"), 0, 1)));
    // Numbers above 31 are refused with a message, so the cast to eight bits cannot change the
    // value.
    SetInterruptInterval(
        r, static_cast<std::uint8_t>(Integer(a["interrupt_interval"], a.Path("interrupt_interval"), 0, 31)));
    a.Done();
}

ConfigRecord Decode(const Json &doc) {
    Members top(doc, "record");
    // Read before anything else, because the length decides the layout, and the layout decides the
    // row counts and section offsets used below. The upper limit also makes the cast to 16 bits
    // lossless.
    const auto length = static_cast<std::uint16_t>(Integer(top["record_length"], top.Path("record_length"), 0,
                                                           static_cast<std::int64_t>(kRecordCapacity)));
    const Layout layout = LayoutForLength(length);
    const std::string &layout_text = String(top["layout"], top.Path("layout"));
    // The layout member repeats what the length implies. If they disagree, one was edited without
    // the other and nothing tells which was meant, so the document is refused.
    if (layout_text != (layout == Layout::kCurrent ? "current" : "legacy")) {
        Fail(top.Path("layout"),
             "\"" + layout_text + "\" does not match record_length " + std::to_string(length));
    }
    RecordBuilder builder(length);
    // A reference into the builder: the decoding functions below fill the builder's own record in
    // place, and Finish turns it into the result.
    ConfigRecord &r = builder.record();
    DecodeGeneral(r, top["general"]);
    DecodeStrings(r, top["string_table"], top["string_table_copy"]);
    const Json &channels = top["channels"];
    if (!channels.is_array() || channels.size() != kChannelCount)
        Fail(top.Path("channels"), "expected 4 channels");
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const std::string path = top.Path("channels") + "[" + std::to_string(channel) + "]";
        Members ch(channels[static_cast<std::size_t>(channel)], path);
        // The document numbers channels from 1 and the record from 0, so the second element must
        // say 2. Reordered elements are refused, since the position alone selects the channel that
        // gets written.
        if (Integer(ch["channel"], ch.Path("channel"), 1, kChannelCount) != channel + 1) {
            Fail(ch.Path("channel"), "channels must be listed 1 to 4 in order");
        }
        Members frames(ch["frames"], ch.Path("frames"));
        for (int speed = 0; speed < kSpeedCount; ++speed) {
            const std::string key(kSpeedKeys[static_cast<std::size_t>(speed)]);
            DecodeFrameSection(r, frames[key], frames.Path(key), channel, static_cast<Speed>(speed));
        }
        frames.Done();
        DecodeControls(r, ch["controls"], ch.Path("controls"), channel);
        ch.Done();
    }
    DecodeAux(r, top["aux_config"]);
    SetI2cAddress(r, static_cast<std::uint8_t>(HexNumber(top["i2c_address"], top.Path("i2c_address"), 2)));
    r.PutBytes(TailOffset(layout), HexBytes(top["tail"], top.Path("tail"), kTailSize));
    const std::size_t end = LayoutEnd(layout);
    // Guards the unsigned subtraction as BytesAfterLayout does. When the result is 0, the member
    // must still be there, as an empty string.
    const std::size_t after = length > end ? length - end : 0;
    r.PutBytes(end, HexBytes(top["bytes_after_layout"], top.Path("bytes_after_layout"), after));
    // All top-level members have been asked for by now. A member added to RecordToJson but not
    // read above would make each newly written document fail here.
    top.Done();
    std::string finish_error;
    // Finish can still refuse the record; its reason is then reported against the record as a
    // whole, as no single field is known.
    auto done = builder.Finish(&finish_error);
    if (!done)
        Fail("record", finish_error);
    return *done;
}

} // namespace

// Gathers the sections in a fixed order with fixed indentation, so equal records give equal text.
// DiffRecords parses this text again to compare two records.
std::string RecordToJson(const ConfigRecord &r) {
    Json doc = Json::object();
    doc["record_length"] = r.record_length();
    doc["layout"] = r.layout() == Layout::kCurrent ? "current" : "legacy";
    doc["general"] = GeneralJson(r);
    doc["string_table"] = StringTableJson(r);
    doc["string_table_copy"] = StringCopiesJson(r);
    Json channels = Json::array();
    for (int channel = 0; channel < kChannelCount; ++channel) {
        Json frames = Json::object();
        for (int speed = 0; speed < kSpeedCount; ++speed) {
            frames[std::string(kSpeedKeys[static_cast<std::size_t>(speed)])] =
                FrameSectionJson(r, channel, static_cast<Speed>(speed));
        }
        Json ch = Json::object();
        ch["channel"] = channel + 1;
        ch["frames"] = std::move(frames);
        ch["controls"] = ControlsJson(r, channel);
        channels.push_back(std::move(ch));
    }
    doc["channels"] = std::move(channels);
    doc["aux_config"] = AuxJson(r);
    doc["i2c_address"] = HexId(I2cAddress(r), 2);
    doc["tail"] = ToHex(r.Bytes(TailOffset(r.layout()), kTailSize));
    // Written even when nothing follows the layout, because Decode requires the member; it is then
    // an empty string.
    doc["bytes_after_layout"] = ToHex(r.Bytes(LayoutEnd(r.layout()), BytesAfterLayout(r)));
    // nlohmann's dump throws on a string that is not valid UTF-8, so unreadable bytes have to
    // arrive here as hex or replaced by other characters.
    return doc.dump(2) + "\n";
}

namespace {

// "line L, column C: what went wrong" for a document that is not JSON. The parser reports the
// 1-based index of the last byte it read; lines and columns count from 1, a column in bytes.
std::string SyntaxErrorText(std::string_view text, const nlohmann::json::parse_error &e) {
    // The parser counts from 1, so its byte 1 is index 0 here, and a reported 0 is kept from
    // wrapping. The upper limit holds an error at the end of the input within the text.
    const std::size_t offending = std::min<std::size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offending; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // The parser's own text starts with its exception id and position; keep only the reason.
    std::string reason = e.what();
    // The position in the parser's text ends with the first colon followed by a space, so what
    // comes after it is the reason alone.
    const std::size_t colon = reason.find(": ");
    if (colon != std::string::npos)
        reason.erase(0, colon + 2);
    return "not valid JSON at line " + std::to_string(line) + ", column " +
           std::to_string(offending - line_start + 1) + ": " + reason;
}

// Walks a document that parsed and stops at the first object that names a member twice (the
// parser itself keeps the last value). `duplicate` is then the member's path, as the decoder's
// messages write it: general.max_power_ss, channels[0].controls.gain.default.
class DuplicateMemberFinder : public nlohmann::json_sax<Json> {
public:
    // Set at most once, because key() then returns false and the parser stops. RecordFromJson
    // reads it after the walk.
    std::string duplicate;

    // The values themselves do not matter to this search. A scalar only moves the position within
    // an enclosing array, and returning true keeps the parser going.
    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t &) override { return Value(); }
    bool string(string_t &) override { return Value(); }
    bool binary(binary_t &) override { return Value(); }
    bool start_object(std::size_t) override { return Open(false); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t &name) override {
        // A key is reported only inside an open object, so there is a frame to look at. Its key is
        // stored before the test because ChildPath builds the message from it.
        Frame &frame = frames_.back();
        frame.key = name;
        // insert reports false for a name already seen in this object. Each frame has a set of its
        // own, so equal names in different objects do not clash.
        if (!frame.keys.insert(name).second) {
            duplicate = ChildPath();
            return false;
        }
        return true;
    }
    // Syntax errors were reported by the parse that ran before this walk, so nothing is recorded
    // here.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override {
        return false;
    }

private:
    // One open object or array. Its path is fixed when it opens, while key or index moves on as
    // children are read; the two together name the current child.
    struct Frame {
        bool array = false;
        std::string path;
        std::string key;            // in an object: the member being read
        std::size_t index = 0;      // in an array: the element being read
        std::set<std::string> keys; // in an object: the members seen
    };

    std::string ChildPath() const {
        if (frames_.empty())
            return {};
        const Frame &frame = frames_.back();
        if (frame.array)
            return frame.path + "[" + std::to_string(frame.index) + "]";
        // Members of the outermost object get no leading dot: first "general", then
        // "general.max_power_ss".
        return frame.path.empty() ? frame.key : frame.path + "." + frame.key;
    }
    bool Value() {
        // Only arrays count their children. After the first element of channels the index goes
        // from 0 to 1, so the next object opens as channels[1].
        if (!frames_.empty() && frames_.back().array)
            ++frames_.back().index;
        return true;
    }
    bool Open(bool array) {
        Frame frame;
        frame.array = array;
        // Has to be computed before the push, while the last frame is still the parent.
        frame.path = ChildPath();
        frames_.push_back(std::move(frame));
        return true;
    }
    // The closed container is itself one finished value of its parent, so its frame goes first and
    // Value then advances the index of an enclosing array.
    bool Close() {
        frames_.pop_back();
        return Value();
    }

    std::vector<Frame> frames_;
};

} // namespace

std::optional<ConfigRecord> RecordFromJson(std::string_view text, std::string *error) {
    Json doc;
    // parse_error derives from nlohmann's general exception, so its handler has to come first;
    // otherwise syntax errors would lose their line and column.
    try {
        doc = Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error &e) {
        if (error != nullptr)
            *error = SyntaxErrorText(text, e);
        return std::nullopt;
    } catch (const nlohmann::json::exception &e) {
        // Valid syntax the parser cannot hold, such as a number beyond a double's range.
        std::string reason = e.what();
        // nlohmann starts its messages with an identifier in square brackets. Only the text behind
        // it is passed on.
        const std::size_t bracket = reason.find("] ");
        if (bracket != std::string::npos)
            reason.erase(0, bracket + 2);
        if (error != nullptr)
            *error = "not valid JSON: " + reason;
        return std::nullopt;
    }
    DuplicateMemberFinder duplicates;
    // A second read of the text is needed because the parsed document has already kept a single
    // value for each name and cannot show that there were two. The outcome is taken from the
    // finder and not from the return value.
    Json::sax_parse(text.begin(), text.end(), &duplicates);
    if (!duplicates.duplicate.empty()) {
        if (error != nullptr)
            *error = duplicates.duplicate + " is given twice; a record names each field once";
        return std::nullopt;
    }
    // Refusals by the decoding functions arrive as DecodeError and already name the field. The
    // other handler turns anything nlohmann throws during decoding into a reason as well, so
    // neither kind leaves this function.
    try {
        return Decode(doc);
    } catch (const DecodeError &e) {
        if (error != nullptr)
            *error = e.message;
    } catch (const nlohmann::json::exception &e) {
        if (error != nullptr)
            *error = std::string("malformed record document: ") + e.what();
    }
    // Reached only through the two handlers above, which have stored the reason if the caller
    // wanted one.
    return std::nullopt;
}

} // namespace zq::record
