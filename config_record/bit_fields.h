// SPDX-License-Identifier: MIT
// The four bit-field bytes: device_flags (8), gpio01_config (9), gpio2_config (10) and aux_config
// (at AuxConfigOffset). Every accessor reads or changes only the bits of its own field; bits that
// carry no meaning for the configurator keep whatever the chip stored.
#pragma once

#include <array>
#include <cstdint>

#include "config_record/record.h"

namespace zq::record {

enum class FlagByte : std::uint8_t { kDeviceFlags, kGpio01Config, kGpio2Config, kAuxConfig };

struct BitField {
    FlagByte byte;
    std::uint8_t shift;
    std::uint8_t width;
    constexpr std::uint8_t max() const { return static_cast<std::uint8_t>((1u << width) - 1); }
};

std::size_t FlagByteOffset(Layout layout, FlagByte byte);
std::uint8_t GetBits(const ConfigRecord &r, BitField field);
// Stores the low `width` bits of value; every other bit of the byte is kept.
bool SetBits(ConfigRecord &r, BitField field, std::uint8_t value);

namespace bits {
// device_flags
inline constexpr BitField kFifoClock{FlagByte::kDeviceFlags, 0, 2};
inline constexpr BitField kFifoMode{FlagByte::kDeviceFlags, 2, 1};
inline constexpr BitField kPowerSource{FlagByte::kDeviceFlags, 3, 1};
inline constexpr BitField kRemoteWakeup{FlagByte::kDeviceFlags, 4, 1};
inline constexpr BitField kFifoClockInSuspend{FlagByte::kDeviceFlags, 5, 1};
inline constexpr BitField kPowerDownDisabled{FlagByte::kDeviceFlags, 6, 1};
inline constexpr BitField kDeviceFlagsBit7{FlagByte::kDeviceFlags, 7, 1}; // left as read
// GPIO0 and GPIO1 in gpio01_config, GPIO2 in gpio2_config
inline constexpr std::array<BitField, 3> kGpioDirection{BitField{FlagByte::kGpio01Config, 0, 1},
                                                        BitField{FlagByte::kGpio01Config, 4, 1},
                                                        BitField{FlagByte::kGpio2Config, 0, 1}};
inline constexpr std::array<BitField, 3> kGpioPull{BitField{FlagByte::kGpio01Config, 1, 2},
                                                   BitField{FlagByte::kGpio01Config, 5, 2},
                                                   BitField{FlagByte::kGpio2Config, 1, 2}};
inline constexpr std::array<BitField, 3> kGpioSchmitt{BitField{FlagByte::kGpio01Config, 3, 1},
                                                      BitField{FlagByte::kGpio01Config, 7, 1},
                                                      BitField{FlagByte::kGpio2Config, 3, 1}};
inline constexpr BitField kInterruptEnabled{FlagByte::kGpio2Config, 4, 1};
inline constexpr BitField kGpio2Bit5{FlagByte::kGpio2Config, 5,
                                     1}; // written as 0 by the General Config store
inline constexpr BitField kGpio2Bits6To7{FlagByte::kGpio2Config, 6, 2}; // left as read
// aux_config
inline constexpr BitField kI2cSpeed{FlagByte::kAuxConfig, 0, 2};
inline constexpr BitField kAuxBit2{FlagByte::kAuxConfig, 2, 1}; // left as read
inline constexpr BitField kInterruptInterval{FlagByte::kAuxConfig, 3, 5};
} // namespace bits

// Typed values. A field of two bits may hold a code that has no list entry (a FIFO clock of 2, a
// pull control of 3); the enums keep such codes as they are.
enum class FifoClock : std::uint8_t { k100MHz = 0, k66MHz = 1 };
enum class FifoMode : std::uint8_t { k245Mode = 0, k600Mode = 1 };
enum class PowerSource : std::uint8_t { kBusPowered = 0, kSelfPowered = 1 };
enum class GpioDirection : std::uint8_t { kInput = 0, kOutput = 1 };
enum class GpioPull : std::uint8_t { kPullDown50K = 0, kHiZ = 1, kPullUp50K = 2 };
enum class I2cSpeed : std::uint8_t { kDisabled = 0, k1MHz = 1, k400KHz = 2, k100KHz = 3 };

FifoClock GetFifoClock(const ConfigRecord &r);
bool SetFifoClock(ConfigRecord &r, FifoClock v);
FifoMode GetFifoMode(const ConfigRecord &r);
bool SetFifoMode(ConfigRecord &r, FifoMode v);
PowerSource GetPowerSource(const ConfigRecord &r);
bool SetPowerSource(ConfigRecord &r, PowerSource v);
bool GetRemoteWakeup(const ConfigRecord &r);
bool SetRemoteWakeup(ConfigRecord &r, bool v);
bool GetFifoClockInSuspend(const ConfigRecord &r);
bool SetFifoClockInSuspend(ConfigRecord &r, bool v);
bool GetPowerDownDisabled(const ConfigRecord &r);
bool SetPowerDownDisabled(ConfigRecord &r, bool v);
GpioDirection GetGpioDirection(const ConfigRecord &r, int gpio); // gpio 0 to 2
bool SetGpioDirection(ConfigRecord &r, int gpio, GpioDirection v);
GpioPull GetGpioPull(const ConfigRecord &r, int gpio);
bool SetGpioPull(ConfigRecord &r, int gpio, GpioPull v);
bool GetGpioSchmittTrigger(const ConfigRecord &r, int gpio);
bool SetGpioSchmittTrigger(ConfigRecord &r, int gpio, bool v);
bool GetInterruptEnabled(const ConfigRecord &r);
bool SetInterruptEnabled(ConfigRecord &r, bool v);
I2cSpeed GetI2cSpeed(const ConfigRecord &r);
bool SetI2cSpeed(ConfigRecord &r, I2cSpeed v);
std::uint8_t GetInterruptInterval(const ConfigRecord &r);          // 0 to 31
bool SetInterruptInterval(ConfigRecord &r, std::uint8_t interval); // stores the low 5 bits

// Everything the General Config page keeps in the four bit-field bytes.
struct GpioPin {
    GpioDirection direction = GpioDirection::kInput;
    GpioPull pull = GpioPull::kPullDown50K;
    bool schmitt_trigger = false;
    friend bool operator==(const GpioPin &, const GpioPin &) = default;
};

struct GeneralFlags {
    FifoClock fifo_clock = FifoClock::k100MHz;
    FifoMode fifo_mode = FifoMode::k600Mode;
    PowerSource power_source = PowerSource::kSelfPowered;
    bool remote_wakeup = true;
    bool fifo_clock_in_suspend = true;
    bool power_down_disabled = false;
    std::array<GpioPin, 3> gpio{};
    bool interrupt_enabled = false;
    I2cSpeed i2c_speed = I2cSpeed::kDisabled;
    std::uint8_t interrupt_interval = 9; // the low 5 bits are stored
    friend bool operator==(const GeneralFlags &, const GeneralFlags &) = default;
};

GeneralFlags LoadGeneralFlags(const ConfigRecord &r);
// Sets every field above, writes bit 5 of gpio2_config as 0 and keeps bit 7 of device_flags,
// bits 6 and 7 of gpio2_config and bit 2 of aux_config as they are.
void StoreGeneralFlags(ConfigRecord &r, const GeneralFlags &flags);

} // namespace zq::record
