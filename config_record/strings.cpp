// SPDX-License-Identifier: MIT
#include "config_record/strings.h"

#include <algorithm>
#include <stdexcept>

#include "config_record/general_section.h"

namespace zq::record {
namespace {

// Encodes and decodes the text slots of a record's string table and converts between UTF-8 and
// UTF-16. A slot's enum value is the index from which its name and table offsets are derived, so
// this name list must stay in enum order. Writing validates everything first, builds the whole
// slot in a local buffer and only then changes the record. The UTF-8 entry points convert and then
// pass through the UTF-16 ones, so both share the same limits and layout.
constexpr std::array<std::string_view, kStringSlotCount> kSlotNames{
    "manufacturer",   "product",        "channel_1_name", "channel_2_name",
    "channel_3_name", "channel_4_name", "serial_number"};

// Name and offset lookups go through this check, so a value cast from an integer outside the enum
// throws instead of indexing past the tables.
std::size_t SlotIndex(StringSlot slot) {
    const auto index = static_cast<std::size_t>(slot);
    if (index >= kStringSlotCount)
        throw std::out_of_range("unknown string slot");
    return index;
}

// Chooses the sequence length by range: U+20AC takes the three-byte branch and gives E2 82 AC.
// Surrogates are not checked here; Utf16ToUtf8 replaces them before calling.
void AppendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

StringSlot ChannelNameSlot(int channel) {
    if (channel < 0 || channel >= kChannelCount) {
        throw std::out_of_range("channel " + std::to_string(channel) + " is not 0 to 3");
    }
    // Relies on the four channel enumerators being consecutive: channel 2 gives 2 + 2 = 4,
    // kChannel3Name.
    return static_cast<StringSlot>(static_cast<int>(StringSlot::kChannel1Name) + channel);
}

std::size_t StringSlotOffset(StringSlot slot) {
    return general::kStringTable + kStringSlotSize * SlotIndex(slot);
}

std::optional<std::size_t> StringCopyOffset(StringSlot slot) {
    // The slot without a copy is the last enumerator, so the other six use the same index in both
    // tables and leave no gap.
    if (slot == StringSlot::kSerialNumber)
        return std::nullopt;
    return general::kStringTableCopy + kStringSlotSize * SlotIndex(slot);
}

std::string_view StringSlotName(StringSlot slot) {
    return kSlotNames[SlotIndex(slot)];
}

bool PutStringDescriptor(ConfigRecord &r, StringSlot slot, std::u16string_view text, std::string *error) {
    // 31 units give a bLength of 2 + 62 = 64, exactly one slot; a longer text would overrun
    // slot_bytes below.
    if (text.size() > kMaxStringUnits) {
        if (error != nullptr) {
            *error = std::string(StringSlotName(slot)) + ": text of " + std::to_string(text.size()) +
                     " UTF-16 code units does not fit a string descriptor (at most " +
                     std::to_string(kMaxStringUnits) + ")";
        }
        return false;
    }
    const std::size_t offset = StringSlotOffset(slot);
    const std::optional<std::size_t> copy = StringCopyOffset(slot);
    // Both ranges are tested before either write, so a refusal cannot leave the table and its copy
    // different.
    if (!r.CanWrite(offset, kStringSlotSize) || (copy && !r.CanWrite(*copy, kStringSlotSize))) {
        if (error != nullptr)
            *error = std::string(StringSlotName(slot)) + ": slot lies beyond record_length";
        return false;
    }
    // Zero-filled so that a short text also wipes the tail of a longer one stored earlier.
    std::array<std::uint8_t, kStringSlotSize> slot_bytes{};
    slot_bytes[0] = static_cast<std::uint8_t>(2 + 2 * text.size());
    slot_bytes[1] = kStringDescriptorType;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Splitting by value puts the low byte first on any host: U+0041 is stored as 41 00.
        slot_bytes[2 + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        slot_bytes[3 + 2 * i] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    r.PutBytes(offset, slot_bytes);
    if (copy)
        r.PutBytes(*copy, slot_bytes);
    return true;
}

std::u16string GetStringDescriptor(const ConfigRecord &r, StringSlot slot) {
    const std::size_t offset = StringSlotOffset(slot);
    const std::uint8_t b_length = r.Byte(offset);
    if (b_length < 2)
        return {};
    // The stored length can be as high as 255, so the clamp keeps the read inside this slot. A
    // bLength of 7 leaves 5 bytes, hence 2 units.
    const std::size_t text_bytes = std::min<std::size_t>(b_length - 2u, kStringSlotSize - 2);
    std::u16string text;
    for (std::size_t i = 0; i < text_bytes / 2; ++i) {
        const std::size_t at = offset + 2 + 2 * i;
        text.push_back(static_cast<char16_t>(r.Byte(at) | (r.Byte(at + 1) << 8)));
    }
    return text;
}

// Conversion finishes in a local string before the record is touched. The length limit counts
// UTF-16 units, so a character above U+FFFF uses two of the 31.
bool PutStringDescriptorUtf8(ConfigRecord &r, StringSlot slot, std::string_view text, std::string *error) {
    std::u16string wide;
    if (!Utf8ToUtf16(text, &wide, error))
        return false;
    return PutStringDescriptor(r, slot, wide, error);
}

std::string GetStringDescriptorUtf8(const ConfigRecord &r, StringSlot slot) {
    return Utf16ToUtf8(GetStringDescriptor(r, slot));
}

// On failure, *out keeps the text decoded before the bad sequence.
bool Utf8ToUtf16(std::string_view in, std::u16string *out, std::string *error) {
    out->clear();
    std::size_t i = 0;
    // Captures i by reference; i advances only after a complete sequence, so the reported offset
    // is that of the lead byte, even when a later byte is wrong.
    auto fail = [&](const char *what) {
        if (error != nullptr)
            *error = std::string(what) + " at byte " + std::to_string(i) + " of the text";
        return false;
    };
    while (i < in.size()) {
        const auto lead = static_cast<unsigned char>(in[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return fail("invalid UTF-8 lead byte");
        }
        // Ensures that in[i + k] below stays in range; i is less than the size here, so the
        // subtraction cannot wrap.
        if (in.size() - i <= extra)
            return fail("truncated UTF-8 sequence");
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(in[i + k]);
            if ((cont & 0xC0) != 0x80)
                return fail("invalid UTF-8 continuation byte");
            cp = (cp << 6) | (cont & 0x3F);
        }
        static constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms as well as surrogates and values above U+10FFFF: C0 80 decodes to
        // 0, below the two-byte minimum of 0x80.
        if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return fail("invalid UTF-8 code point");
        }
        // U+1F600 gives v = 0xF600, hence the pair D83D DE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return true;
}

std::string Utf16ToUtf8(std::u16string_view in, bool *lossless) {
    std::string out;
    bool exact = true;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t u = in[i];
        // The bound is tested before in[i + 1] is read, so a high surrogate at the end of the text
        // falls to the replacement branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00));
            // Skips the low surrogate just consumed, which would otherwise be treated as unpaired
            // on the next pass.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
            exact = false;
        } else {
            AppendUtf8(out, u);
        }
    }
    if (lossless != nullptr)
        *lossless = exact;
    return out;
}

} // namespace zq::record
