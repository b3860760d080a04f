// SPDX-License-Identifier: MIT
#include "config_record/bit_fields.h"

#include <stdexcept>
#include <string>

#include "config_record/general_section.h"

namespace zq::record {
namespace {

// Reads and changes single settings that are packed into four bytes of the configuration record.
// Each typed getter or setter names a BitField constant and goes through GetBits or SetBits, which
// look up the byte for the record's layout and then shift and mask, so neighbours in the same byte
// survive. The per-pin accessors first turn the pin number into a table index and throw for
// anything but 0 to 2. LoadGeneralFlags and StoreGeneralFlags run through these accessors to move
// the whole group between the record and one struct.
std::size_t GpioIndex(int gpio) {
    if (gpio < 0 || gpio > 2)
        throw std::out_of_range("GPIO " + std::to_string(gpio) + " is not 0 to 2");
    return static_cast<std::size_t>(gpio);
}

template <typename E>
E GetEnum(const ConfigRecord &r, BitField f) {
    // The cast does not check the code, so a switch over the result needs a path for values
    // without an enumerator.
    return static_cast<E>(GetBits(r, f));
}

template <typename E>
bool SetEnum(ConfigRecord &r, BitField f, E v) {
    return SetBits(r, f, static_cast<std::uint8_t>(v));
}

} // namespace

std::size_t FlagByteOffset(Layout layout, FlagByte byte) {
    // Only aux_config depends on the layout; the other three bytes have one fixed offset each.
    switch (byte) {
    case FlagByte::kDeviceFlags:
        return general::kDeviceFlags;
    case FlagByte::kGpio01Config:
        return general::kGpio01Config;
    case FlagByte::kGpio2Config:
        return general::kGpio2Config;
    case FlagByte::kAuxConfig:
        return AuxConfigOffset(layout);
    }
    // Reached only when a number outside the enumerators was cast to FlagByte.
    throw std::invalid_argument("unknown bit-field byte");
}

std::uint8_t GetBits(const ConfigRecord &r, BitField field) {
    const std::uint8_t byte = r.Byte(FlagByteOffset(r.layout(), field.byte));
    // Shifting first brings the field down to bit 0, then max() cuts off the fields above it. With
    // gpio01_config at 0xA0, the pull of GPIO1 (shift 5, width 2) gives 0xA0 >> 5 = 5, and 5 & 3 =
    // 1, which is kHiZ.
    return static_cast<std::uint8_t>((byte >> field.shift) & field.max());
}

bool SetBits(ConfigRecord &r, BitField field, std::uint8_t value) {
    const std::size_t offset = FlagByteOffset(r.layout(), field.byte);
    // The mask covers the field in place: shift 5 and width 2 give 3 << 5 = 0x60.
    const auto mask = static_cast<std::uint8_t>(field.max() << field.shift);
    const std::uint8_t old = r.Byte(offset);
    // The mask is applied to the new value too, so one that is too large loses its high bits
    // instead of spilling into the next field. An interrupt interval of 33 becomes 33 << 3 =
    // 0x108, masked with 0xF8 to 0x08, and reads back as 1.
    const auto updated = static_cast<std::uint8_t>((old & ~mask) | ((value << field.shift) & mask));
    return r.SetByte(offset, updated);
}

FifoClock GetFifoClock(const ConfigRecord &r) {
    return GetEnum<FifoClock>(r, bits::kFifoClock);
}
bool SetFifoClock(ConfigRecord &r, FifoClock v) {
    return SetEnum(r, bits::kFifoClock, v);
}
FifoMode GetFifoMode(const ConfigRecord &r) {
    return GetEnum<FifoMode>(r, bits::kFifoMode);
}
bool SetFifoMode(ConfigRecord &r, FifoMode v) {
    return SetEnum(r, bits::kFifoMode, v);
}
PowerSource GetPowerSource(const ConfigRecord &r) {
    return GetEnum<PowerSource>(r, bits::kPowerSource);
}
bool SetPowerSource(ConfigRecord &r, PowerSource v) {
    return SetEnum(r, bits::kPowerSource, v);
}
bool GetRemoteWakeup(const ConfigRecord &r) {
    return GetBits(r, bits::kRemoteWakeup) != 0;
}
bool SetRemoteWakeup(ConfigRecord &r, bool v) {
    // The bool converts to 0 or 1, which fits the one-bit field exactly.
    return SetBits(r, bits::kRemoteWakeup, v);
}
bool GetFifoClockInSuspend(const ConfigRecord &r) {
    return GetBits(r, bits::kFifoClockInSuspend) != 0;
}
bool SetFifoClockInSuspend(ConfigRecord &r, bool v) {
    return SetBits(r, bits::kFifoClockInSuspend, v);
}
bool GetPowerDownDisabled(const ConfigRecord &r) {
    return GetBits(r, bits::kPowerDownDisabled) != 0;
}
bool SetPowerDownDisabled(ConfigRecord &r, bool v) {
    return SetBits(r, bits::kPowerDownDisabled, v);
}

GpioDirection GetGpioDirection(const ConfigRecord &r, int gpio) {
    // The table hides that GPIO0 and GPIO1 share a byte while GPIO2 has its own; the index check
    // runs before the table is read.
    return GetEnum<GpioDirection>(r, bits::kGpioDirection[GpioIndex(gpio)]);
}
bool SetGpioDirection(ConfigRecord &r, int gpio, GpioDirection v) {
    return SetEnum(r, bits::kGpioDirection[GpioIndex(gpio)], v);
}
GpioPull GetGpioPull(const ConfigRecord &r, int gpio) {
    return GetEnum<GpioPull>(r, bits::kGpioPull[GpioIndex(gpio)]);
}
bool SetGpioPull(ConfigRecord &r, int gpio, GpioPull v) {
    return SetEnum(r, bits::kGpioPull[GpioIndex(gpio)], v);
}
bool GetGpioSchmittTrigger(const ConfigRecord &r, int gpio) {
    return GetBits(r, bits::kGpioSchmitt[GpioIndex(gpio)]) != 0;
}
bool SetGpioSchmittTrigger(ConfigRecord &r, int gpio, bool v) {
    return SetBits(r, bits::kGpioSchmitt[GpioIndex(gpio)], v);
}
bool GetInterruptEnabled(const ConfigRecord &r) {
    return GetBits(r, bits::kInterruptEnabled) != 0;
}
bool SetInterruptEnabled(ConfigRecord &r, bool v) {
    return SetBits(r, bits::kInterruptEnabled, v);
}
I2cSpeed GetI2cSpeed(const ConfigRecord &r) {
    return GetEnum<I2cSpeed>(r, bits::kI2cSpeed);
}
bool SetI2cSpeed(ConfigRecord &r, I2cSpeed v) {
    return SetEnum(r, bits::kI2cSpeed, v);
}
std::uint8_t GetInterruptInterval(const ConfigRecord &r) {
    return GetBits(r, bits::kInterruptInterval);
}
bool SetInterruptInterval(ConfigRecord &r, std::uint8_t interval) {
    return SetBits(r, bits::kInterruptInterval, interval);
}

// Bits that have no member in GeneralFlags are not carried by the struct, so they can survive an
// edit only in the record that is stored into.
GeneralFlags LoadGeneralFlags(const ConfigRecord &r) {
    GeneralFlags f;
    f.fifo_clock = GetFifoClock(r);
    f.fifo_mode = GetFifoMode(r);
    f.power_source = GetPowerSource(r);
    f.remote_wakeup = GetRemoteWakeup(r);
    f.fifo_clock_in_suspend = GetFifoClockInSuspend(r);
    f.power_down_disabled = GetPowerDownDisabled(r);
    for (int g = 0; g < 3; ++g) {
        auto &pin = f.gpio[static_cast<std::size_t>(g)];
        pin.direction = GetGpioDirection(r, g);
        pin.pull = GetGpioPull(r, g);
        pin.schmitt_trigger = GetGpioSchmittTrigger(r, g);
    }
    f.interrupt_enabled = GetInterruptEnabled(r);
    f.i2c_speed = GetI2cSpeed(r);
    f.interrupt_interval = GetInterruptInterval(r);
    return f;
}

// Each setter reads its byte again and replaces only its own bits, so the calls do not depend on
// their order.
void StoreGeneralFlags(ConfigRecord &r, const GeneralFlags &f) {
    SetFifoClock(r, f.fifo_clock);
    SetFifoMode(r, f.fifo_mode);
    SetPowerSource(r, f.power_source);
    SetRemoteWakeup(r, f.remote_wakeup);
    SetFifoClockInSuspend(r, f.fifo_clock_in_suspend);
    SetPowerDownDisabled(r, f.power_down_disabled);
    for (int g = 0; g < 3; ++g) {
        const auto &pin = f.gpio[static_cast<std::size_t>(g)];
        SetGpioDirection(r, g, pin.direction);
        SetGpioPull(r, g, pin.pull);
        SetGpioSchmittTrigger(r, g, pin.schmitt_trigger);
    }
    SetInterruptEnabled(r, f.interrupt_enabled);
    // This bit has no member in GeneralFlags, so even an unchanged load and store can alter the
    // record: a gpio2_config of 0x20 becomes 0x00.
    SetBits(r, bits::kGpio2Bit5, 0);
    SetI2cSpeed(r, f.i2c_speed);
    SetInterruptInterval(r, f.interrupt_interval);
}

} // namespace zq::record
