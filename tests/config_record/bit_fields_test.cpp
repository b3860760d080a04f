// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "config_record/bit_fields.h"
#include "config_record/general_section.h"
#include "record_test_support.h"

namespace zq::record {
namespace {

// Checks how single flags and small codes are packed into the record's flag bytes, first through
// the generic SetBits and GetBits, then through the typed setters and StoreGeneralFlags with
// LoadGeneralFlags. AllBitFields supplies the table that the exhaustive test walks. The other
// tests pin literal byte values, so they catch a wrong position that a setter and its getter would
// share. Records start from testing::FilledRecord with a background chosen to show bits set,
// cleared or left as read.
struct NamedField {
    const char *name;
    BitField field;
};

// A new bit field gets the exhaustive test once it is listed here. The three fields of a GPIO
// share a name, so a failure that prints gpio1 may mean its direction, its pull or its Schmitt
// bit.
std::vector<NamedField> AllBitFields() {
    std::vector<NamedField> out{{"fifo_clock", bits::kFifoClock},
                                {"fifo_mode", bits::kFifoMode},
                                {"power_source", bits::kPowerSource},
                                {"remote_wakeup", bits::kRemoteWakeup},
                                {"fifo_clock_in_suspend", bits::kFifoClockInSuspend},
                                {"power_down_disabled", bits::kPowerDownDisabled},
                                {"device_flags bit 7", bits::kDeviceFlagsBit7},
                                {"interrupt_enabled", bits::kInterruptEnabled},
                                {"gpio2 bit 5", bits::kGpio2Bit5},
                                {"gpio2 bits 6-7", bits::kGpio2Bits6To7},
                                {"i2c_speed", bits::kI2cSpeed},
                                {"aux bit 2", bits::kAuxBit2},
                                {"interrupt_interval", bits::kInterruptInterval}};
    const char *gpio_names[] = {"gpio0", "gpio1", "gpio2"};
    for (std::size_t g = 0; g < 3; ++g) {
        out.push_back({gpio_names[g], bits::kGpioDirection[g]});
        out.push_back({gpio_names[g], bits::kGpioPull[g]});
        out.push_back({gpio_names[g], bits::kGpioSchmitt[g]});
    }
    return out;
}

// Every field, in both layouts, over a background of zeros and of ones: writing any value changes
// exactly the field's bits of its own byte and nothing else in the record.
TEST(config_record_BitFields, EachFieldChangesOnlyItsOwnBits) {
    for (std::uint16_t length : {std::uint16_t{4064}, std::uint16_t{2768}}) {
        // Zeros expose bits set by mistake, ones expose bits cleared by mistake, and 0x5A mixes
        // both within a byte.
        for (std::uint8_t background : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
            for (const auto &[name, field] : AllBitFields()) {
                for (unsigned value = 0; value <= field.max(); ++value) {
                    auto rec = testing::FilledRecord(length, background);
                    const auto before = rec;
                    ASSERT_TRUE(SetBits(rec, field, static_cast<std::uint8_t>(value)));
                    EXPECT_EQ(GetBits(rec, field), value) << name;
                    const std::size_t offset = FlagByteOffset(rec.layout(), field.byte);
                    // max() doubles as the unshifted mask: a two-bit field at shift 6 has max 3,
                    // so its mask is 3 << 6 = 0xC0. Comparing under ~mask shows that the
                    // neighbours in the same byte kept their values.
                    const auto mask = static_cast<std::uint8_t>(field.max() << field.shift);
                    EXPECT_EQ(rec.Byte(offset) & ~mask, before.Byte(offset) & ~mask) << name;
                    // When the value equals the bits already in the background, nothing changes
                    // and this loop has no rounds.
                    for (std::size_t changed : testing::ChangedOffsets(before, rec)) {
                        EXPECT_EQ(changed, offset) << name << " wrote outside its byte";
                    }
                }
            }
        }
    }
}

// The aux byte sits at 4060 in a 4064-byte record and at 2764 in a 2768-byte one, so the setters
// have to take its offset from the layout.
TEST(config_record_BitFields, AuxConfigLiesAtTheLayoutsOffset) {
    auto current = testing::FilledRecord(4064, 0);
    SetI2cSpeed(current, I2cSpeed::k100KHz);
    SetInterruptInterval(current, 9);
    // Code 3 for 100 kHz in the low bits plus 9 << 3 = 72 gives 75.
    EXPECT_EQ(current.Byte(4060), 3 | (9 << 3));
    auto legacy = testing::FilledRecord(2768, 0);
    SetI2cSpeed(legacy, I2cSpeed::k400KHz);
    SetInterruptInterval(legacy, 31);
    EXPECT_EQ(legacy.Byte(2764), 2 | (31 << 3));
    // Offset 4060 lies past the 2768 bytes of this layout, yet Byte can read it; zero there shows
    // that the setters did not use the other layout's offset.
    EXPECT_EQ(legacy.Byte(4060), 0);
}

TEST(config_record_BitFields, InterruptIntervalKeepsItsLowFiveBits) {
    auto rec = testing::FilledRecord(4064, 0);
    // Bit 2 sits directly below the interval, so it is set first to show that writing the interval
    // leaves it alone.
    SetBits(rec, bits::kAuxBit2, 1);
    SetInterruptInterval(rec, 200); // 0b11001000: low five bits are 8
    EXPECT_EQ(GetInterruptInterval(rec), 8);
    EXPECT_EQ(GetBits(rec, bits::kAuxBit2), 1);
}

TEST(config_record_BitFields, DecodesKnownPatterns) {
    auto rec = testing::FilledRecord(4064, 0);
    rec.SetByte(8,
                0b0101'1101); // 66 MHz, 600 Mode, self-powered, wakeup, no suspend clock, power-down disabled
    rec.SetByte(9, 0b1100'0101);
    EXPECT_EQ(GetFifoClock(rec), FifoClock::k66MHz);
    EXPECT_EQ(GetFifoMode(rec), FifoMode::k600Mode);
    EXPECT_EQ(GetPowerSource(rec), PowerSource::kSelfPowered);
    EXPECT_TRUE(GetRemoteWakeup(rec));
    EXPECT_FALSE(GetFifoClockInSuspend(rec));
    EXPECT_TRUE(GetPowerDownDisabled(rec));
    // byte 9 = 1100 0101: GPIO0 dir 1, pull (bits 1-2) 2, schmitt 0; GPIO1 dir 0, pull (bits 5-6) 2, schmitt 1
    EXPECT_EQ(GetGpioDirection(rec, 0), GpioDirection::kOutput);
    EXPECT_EQ(GetGpioPull(rec, 0), GpioPull::kPullUp50K);
    EXPECT_FALSE(GetGpioSchmittTrigger(rec, 0));
    EXPECT_EQ(GetGpioDirection(rec, 1), GpioDirection::kInput);
    EXPECT_EQ(GetGpioPull(rec, 1), GpioPull::kPullUp50K);
    EXPECT_TRUE(GetGpioSchmittTrigger(rec, 1));
}

TEST(config_record_StoreGeneralFlags, WritesBit5AsZeroAndKeepsBitsLeftAsRead) {
    for (std::uint16_t length : {std::uint16_t{4064}, std::uint16_t{2768}}) {
        // Starting from ones, a zero in the result was written and a one was left as read. The
        // GPIO settings are not assigned below: their defaults encode as zero, which the 0x00
        // expected in byte 9 relies on.
        auto rec = testing::FilledRecord(length, 0xFF);
        GeneralFlags flags;
        flags.fifo_clock = FifoClock::k100MHz;
        flags.fifo_mode = FifoMode::k245Mode;
        flags.power_source = PowerSource::kBusPowered;
        flags.remote_wakeup = false;
        flags.fifo_clock_in_suspend = false;
        flags.power_down_disabled = false;
        flags.interrupt_enabled = false;
        flags.i2c_speed = I2cSpeed::kDisabled;
        flags.interrupt_interval = 0;
        StoreGeneralFlags(rec, flags);
        EXPECT_EQ(rec.Byte(8), 0x80) << "only bit 7 of device_flags is left as read";
        EXPECT_EQ(rec.Byte(9), 0x00);
        EXPECT_EQ(rec.Byte(10), 0xC0) << "bit 5 written as 0, bits 6-7 left as read";
        EXPECT_EQ(rec.Byte(AuxConfigOffset(rec.layout())), 0x04) << "aux bit 2 left as read";
        EXPECT_EQ(LoadGeneralFlags(rec), flags);
    }
}

TEST(config_record_StoreGeneralFlags, StoresEveryFieldTheLoadReads) {
    auto rec = testing::FilledRecord(4064, 0);
    GeneralFlags flags;
    flags.fifo_clock = FifoClock::k66MHz;
    // From the low end, each GPIO has one direction bit, two pull bits and one Schmitt bit. GPIO0
    // therefore gives 1011 as the low half of byte 9, and GPIO1, an input with pull code 2, gives
    // 0100 as the high half.
    flags.gpio[0] = {GpioDirection::kOutput, GpioPull::kHiZ, true};
    flags.gpio[1] = {GpioDirection::kInput, GpioPull::kPullUp50K, false};
    flags.gpio[2] = {GpioDirection::kOutput, GpioPull::kPullUp50K, true};
    flags.interrupt_enabled = true;
    flags.i2c_speed = I2cSpeed::k1MHz;
    flags.interrupt_interval = 9;
    StoreGeneralFlags(rec, flags);
    // A round trip alone would pass if store and load agreed on a wrong position, so the literal
    // bytes below fix the positions too.
    EXPECT_EQ(LoadGeneralFlags(rec), flags);
    EXPECT_EQ(rec.Byte(9), 0b0100'1011);
    // GPIO2 fills the low half with 1101, and interrupt_enabled is bit 4.
    EXPECT_EQ(rec.Byte(10), 0b0001'1101);
    EXPECT_EQ(rec.Byte(4060), 1 | (9 << 3));
}

} // namespace
} // namespace zq::record
