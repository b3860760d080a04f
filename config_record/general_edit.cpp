// SPDX-License-Identifier: MIT
#include "config_record/general_edit.h"

#include "config_record/bit_fields.h"
#include "config_record/general_section.h"
#include "config_record/strings.h"

namespace zq::record {
namespace {

// Converts the general settings of a record to the texts, indices and flags of one page, and
// applies an edited copy. ApplyGeneral takes a fresh ViewGeneral as its baseline, checks the
// changed text fields, and returns all their errors together before anything is written. It then
// calls the setters of the changed fields and passes their results through Writer, which remembers
// the first one that failed. Fields with a limited list use -1 for a code without an entry, and
// applying leaves such a field as stored.
int ListIndex(unsigned code, unsigned entries) {
    return code < entries ? static_cast<int>(code) : -1;
}

FieldError Error(GeneralField field, const char *message, const char *caption) {
    FieldError error;
    error.field = static_cast<int>(field);
    error.message = message;
    error.caption = caption;
    return error;
}

// One hexadecimal ID or address, with the page's own messages.
struct HexMessages {
    const char *not_hex;
    const char *not_hex_caption;
    const char *too_wide;
    const char *too_wide_caption;
};

// Fills *value only on success, so the callers start theirs at 0. digits is the width ParseHex
// allows, 4 for the 16-bit IDs and 2 for the I2C address, and its two failures get separate
// messages.
std::optional<FieldError> CheckHex(GeneralField field, const std::string &text, int digits,
                                   const HexMessages &messages, std::uint32_t *value) {
    const HexValue parsed = ParseHex(text, digits);
    if (parsed.check == HexCheck::kNotHex)
        return Error(field, messages.not_hex, messages.not_hex_caption);
    if (parsed.check == HexCheck::kTooWide)
        return Error(field, messages.too_wide, messages.too_wide_caption);
    *value = parsed.value;
    return std::nullopt;
}

constexpr HexMessages kVendorMessages{"ERROR. Vendor ID should be in hex format!", "Vendor ID",
                                      "ERROR. Vendor ID should have a 16-bit value!", "Vendor ID"};
constexpr HexMessages kProductMessages{"ERROR. Product ID should be in hex format!", "Product ID",
                                       "ERROR. Product ID should have a 16-bit value!", "Product ID"};
constexpr HexMessages kI2cMessages{"ERROR. I2C Addr should be in hex format!", "I2C Address",
                                   "ERROR.  I2C Addr should be a 8-bit value!", " I2C Address"};

// The limit counts UTF-16 units, so a character outside the Basic Multilingual Plane takes two of
// them.
std::optional<FieldError> CheckString(GeneralField field, const std::u16string &text) {
    if (text.size() <= kMaxStringUnits)
        return std::nullopt;
    FieldError error;
    error.field = static_cast<int>(field);
    error.message = "Enter at most " + std::to_string(kMaxStringUnits) + " characters.";
    error.caption = "Orvane";
    return error;
}

// Collects the writes of one apply: the first that does not land inside the record is reported.
class Writer {
public:
    // Keeps a reference, so the record must outlive the writer; it is read only for the length in
    // the error.
    explicit Writer(ConfigRecord &record) : record_(record) {}
    // The setter runs while the argument is evaluated, before this body, so an earlier failure
    // does not stop later writes.
    void operator()(GeneralField field, bool stored) {
        // Once set, the error stays, so the report names the first field in write order rather
        // than the last.
        if (!stored && !error_)
            error_ = BeyondRecordError(static_cast<int>(field), record_.record_length());
    }
    std::optional<FieldError> error() const { return error_; }

private:
    ConfigRecord &record_;
    std::optional<FieldError> error_;
};

} // namespace

// The result must depend on the record alone, because ApplyGeneral compares the page against a
// second call and treats any difference as an edit.
GeneralView ViewGeneral(const ConfigRecord &r) {
    GeneralView v;
    v.vendor_id = HexText(VendorId(r), 4);
    v.product_id = HexText(ProductId(r), 4);
    v.manufacturer = GetStringDescriptor(r, StringSlot::kManufacturer);
    v.product = GetStringDescriptor(r, StringSlot::kProduct);
    v.serial_number = GetStringDescriptor(r, StringSlot::kSerialNumber);
    v.max_power_ss = DecimalText(MaxPowerSs(r));
    v.max_power_hs = DecimalText(MaxPowerHs(r));
    // Codes 0 and 1 have list entries; a higher one becomes -1.
    v.fifo_clock = ListIndex(static_cast<unsigned>(GetFifoClock(r)), 2);
    v.fifo_mode = static_cast<int>(GetFifoMode(r));
    v.power_source = static_cast<int>(GetPowerSource(r));
    v.remote_wakeup = GetRemoteWakeup(r);
    v.fifo_clock_in_suspend = GetFifoClockInSuspend(r);
    v.power_down_disabled = GetPowerDownDisabled(r);
    for (int g = 0; g < 3; ++g) {
        GpioView &pin = v.gpio[static_cast<std::size_t>(g)];
        pin.direction = static_cast<int>(GetGpioDirection(r, g));
        // Pull codes 0 to 2 are listed, so 3 would give -1, and ApplyGeneral then leaves the
        // stored pull alone.
        pin.pull = ListIndex(static_cast<unsigned>(GetGpioPull(r, g)), 3);
        pin.schmitt_trigger = GetGpioSchmittTrigger(r, g);
    }
    v.interrupt_enabled = GetInterruptEnabled(r);
    v.i2c_speed = static_cast<int>(GetI2cSpeed(r));
    v.i2c_address = HexText(I2cAddress(r), 2);
    v.interrupt_interval = DecimalText(GetInterruptInterval(r));
    return v;
}

std::vector<FieldError> ApplyGeneral(ConfigRecord &r, const GeneralView &shown) {
    const GeneralView was = ViewGeneral(r);
    using F = GeneralField;
    std::vector<FieldError> errors;
    auto check = [&errors](std::optional<FieldError> error) {
        if (error)
            errors.push_back(std::move(*error));
    };

    // Every changed field is checked before anything is written, in the order the page shows them.
    std::uint32_t vendor = 0, product = 0, address = 0;
    // The comparison is between texts, so the same number written another way still counts as a
    // change and is checked and written.
    if (shown.vendor_id != was.vendor_id)
        check(CheckHex(F::kVendorId, shown.vendor_id, 4, kVendorMessages, &vendor));
    if (shown.product_id != was.product_id)
        check(CheckHex(F::kProductId, shown.product_id, 4, kProductMessages, &product));
    if (shown.manufacturer != was.manufacturer)
        check(CheckString(F::kManufacturer, shown.manufacturer));
    if (shown.product != was.product)
        check(CheckString(F::kProduct, shown.product));
    if (shown.serial_number != was.serial_number)
        check(CheckString(F::kSerialNumber, shown.serial_number));
    std::int64_t power_ss = 0, power_hs = 0, interval = 0;
    if (shown.max_power_ss != was.max_power_ss) {
        const auto value = ParseDecimal(shown.max_power_ss, 0, 255);
        if (!value)
            errors.push_back(RangeError(static_cast<int>(F::kMaxPowerSs), 0, 255));
        // The 0 only stands in after a failed parse; the error added above makes the function
        // return before it could be written.
        power_ss = value.value_or(0);
    }
    if (shown.max_power_hs != was.max_power_hs) {
        const auto value = ParseDecimal(shown.max_power_hs, 0, 255);
        if (!value)
            errors.push_back(RangeError(static_cast<int>(F::kMaxPowerHs), 0, 255));
        power_hs = value.value_or(0);
    }
    if (shown.i2c_address != was.i2c_address) {
        // Kept in a named variable because the next test needs it: the eighth bit is judged only
        // for text that parsed, so one bad address yields one message.
        const auto error = CheckHex(F::kI2cAddress, shown.i2c_address, 2, kI2cMessages, &address);
        check(error);
        if (!error && !IsI2cAddressValid(static_cast<std::uint8_t>(address)))
            errors.push_back(Error(F::kI2cAddress, "ERROR.  I2C Addr 8th Bit should be 0!", " I2C Address"));
    }
    if (shown.interrupt_interval != was.interrupt_interval) {
        const auto value = ParseDecimal(shown.interrupt_interval, 0, kMaxInterruptInterval);
        if (!value)
            errors.push_back(RangeError(static_cast<int>(F::kInterruptInterval), 0, kMaxInterruptInterval));
        interval = value.value_or(0);
    }
    // All value errors leave here together, which lets the page report them from one attempt.
    if (!errors.empty())
        return errors;

    Writer write(r);
    // The string argument PutStringDescriptor asks for. Its content is not used here: CheckString
    // has tested the lengths, and Writer reports a failed call.
    std::string ignored;
    if (shown.vendor_id != was.vendor_id)
        write(F::kVendorId, SetVendorId(r, static_cast<std::uint16_t>(vendor)));
    if (shown.product_id != was.product_id)
        write(F::kProductId, SetProductId(r, static_cast<std::uint16_t>(product)));
    if (shown.max_power_hs != was.max_power_hs)
        write(F::kMaxPowerHs, SetMaxPowerHs(r, static_cast<std::uint8_t>(power_hs)));
    if (shown.max_power_ss != was.max_power_ss)
        write(F::kMaxPowerSs, SetMaxPowerSs(r, static_cast<std::uint8_t>(power_ss)));
    // A negative index means no selection and must not reach the cast to FifoClock.
    if (shown.fifo_clock >= 0 && shown.fifo_clock != was.fifo_clock) {
        write(F::kFifoClock, SetFifoClock(r, static_cast<FifoClock>(shown.fifo_clock)));
    }
    if (shown.fifo_mode >= 0 && shown.fifo_mode != was.fifo_mode) {
        write(F::kFifoMode, SetFifoMode(r, static_cast<FifoMode>(shown.fifo_mode)));
    }
    if (shown.power_source != was.power_source) {
        write(F::kPowerSource, SetPowerSource(r, static_cast<PowerSource>(shown.power_source)));
    }
    if (shown.remote_wakeup != was.remote_wakeup)
        write(F::kRemoteWakeup, SetRemoteWakeup(r, shown.remote_wakeup));
    if (shown.fifo_clock_in_suspend != was.fifo_clock_in_suspend) {
        write(F::kFifoClockInSuspend, SetFifoClockInSuspend(r, shown.fifo_clock_in_suspend));
    }
    if (shown.power_down_disabled != was.power_down_disabled) {
        write(F::kPowerDownDisabled, SetPowerDownDisabled(r, shown.power_down_disabled));
    }
    // Gathers whether the third pin or the interrupt flag changed, so that bit 5 is cleared once,
    // after the other writes to gpio2_config.
    bool gpio2_written = false;
    for (int g = 0; g < 3; ++g) {
        const GpioView &now = shown.gpio[static_cast<std::size_t>(g)];
        const GpioView &before = was.gpio[static_cast<std::size_t>(g)];
        if (now == before)
            continue;
        if (now.direction != before.direction)
            write(F::kGpio, SetGpioDirection(r, g, static_cast<GpioDirection>(now.direction)));
        // Direction, pull and trigger are written separately, so a pull without a list entry does
        // not hold up the other two.
        if (now.pull >= 0 && now.pull != before.pull)
            write(F::kGpio, SetGpioPull(r, g, static_cast<GpioPull>(now.pull)));
        if (now.schmitt_trigger != before.schmitt_trigger)
            write(F::kGpio, SetGpioSchmittTrigger(r, g, now.schmitt_trigger));
        gpio2_written = gpio2_written || g == 2;
    }
    if (shown.interrupt_enabled != was.interrupt_enabled) {
        write(F::kInterruptEnabled, SetInterruptEnabled(r, shown.interrupt_enabled));
        gpio2_written = true;
    }
    // Bit 5 of gpio2_config goes to the chip as 0 whenever the page writes that byte.
    if (gpio2_written)
        SetBits(r, bits::kGpio2Bit5, 0);
    if (shown.i2c_speed >= 0 && shown.i2c_speed != was.i2c_speed) {
        write(F::kI2cSpeed, SetI2cSpeed(r, static_cast<I2cSpeed>(shown.i2c_speed)));
    }
    if (shown.interrupt_interval != was.interrupt_interval) {
        write(F::kInterruptInterval, SetInterruptInterval(r, static_cast<std::uint8_t>(interval)));
    }
    if (shown.i2c_address != was.i2c_address)
        write(F::kI2cAddress, SetI2cAddress(r, static_cast<std::uint8_t>(address)));
    if (shown.manufacturer != was.manufacturer) {
        write(F::kManufacturer,
              PutStringDescriptor(r, StringSlot::kManufacturer, shown.manufacturer, &ignored));
    }
    if (shown.product != was.product)
        write(F::kProduct, PutStringDescriptor(r, StringSlot::kProduct, shown.product, &ignored));
    if (shown.serial_number != was.serial_number) {
        write(F::kSerialNumber,
              PutStringDescriptor(r, StringSlot::kSerialNumber, shown.serial_number, &ignored));
    }
    // At most one error is added here, since Writer keeps a single one; the remaining setters have
    // been called all the same.
    if (auto error = write.error())
        errors.push_back(std::move(*error));
    return errors;
}

std::optional<std::string> MaxPowerLabel(std::string_view text, int unit_ma) {
    const auto value = ParseDecimal(text, 0, 255);
    if (!value)
        return std::nullopt;
    // With unit 8 the text 50 gives 400 mA. Text outside 0 to 255 gives no label, the same limits
    // ApplyGeneral applies to both power fields.
    return std::to_string(*value * unit_ma) + " mA";
}

} // namespace zq::record
