// SPDX-License-Identifier: MIT
// The General Config page's fields as the page shows them, and the way back into the record.
//
// ViewGeneral gives what a record looks like on the page (IDs as "0x%04X", numbers in decimal,
// list entries as indices, -1 where the record holds a code that has no list entry).
// ApplyGeneral takes what the page shows now and writes into the record exactly the fields that
// differ from the record's own view, after checking every one of them; a record viewed and
// applied unchanged keeps every byte. Nothing is written when a check fails, and every failing
// field is answered, in the order the page shows them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config_record/field_checks.h"
#include "config_record/record.h"

namespace zq::record {

enum class GeneralField : int {
    kVendorId,
    kProductId,
    kManufacturer,
    kProduct,
    kSerialNumber,
    kMaxPowerSs,
    kMaxPowerHs,
    kFifoClock,
    kFifoMode,
    kPowerSource,
    kRemoteWakeup,
    kFifoClockInSuspend,
    kPowerDownDisabled,
    kGpio, // row: the pin 0 to 2
    kInterruptEnabled,
    kI2cSpeed,
    kI2cAddress,
    kInterruptInterval,
};

struct GpioView {
    int direction = 0; // 0 "Input", 1 "Output"
    int pull = 0;      // list index, -1 for code 3
    bool schmitt_trigger = false;
    friend bool operator==(const GpioView &, const GpioView &) = default;
};

struct GeneralView {
    std::string vendor_id;
    std::string product_id;
    std::u16string manufacturer;
    std::u16string product;
    std::u16string serial_number;
    std::string max_power_ss;
    std::string max_power_hs;
    int fifo_clock = 0; // list index, -1 for codes 2 and 3
    int fifo_mode = 1;
    int power_source = 1; // 0 "Bus-powered", 1 "Self-powered"
    bool remote_wakeup = true;
    bool fifo_clock_in_suspend = true;
    bool power_down_disabled = false;
    std::array<GpioView, 3> gpio{};
    bool interrupt_enabled = false;
    int i2c_speed = 0;
    std::string i2c_address;
    std::string interrupt_interval;
    friend bool operator==(const GeneralView &, const GeneralView &) = default;
};

// The interrupt endpoint's bInterval has five bits.
inline constexpr int kMaxInterruptInterval = 31;

GeneralView ViewGeneral(const ConfigRecord &record);
std::vector<FieldError> ApplyGeneral(ConfigRecord &record, const GeneralView &shown);

// The current drawn at a bMaxPower text: "%dmA" of value × unit_ma, or nothing when the text is
// not a value of 0 to 255.
std::optional<std::string> MaxPowerLabel(std::string_view text, int unit_ma);

} // namespace zq::record
