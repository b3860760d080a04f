// SPDX-License-Identifier: MIT
#include "config_record/field_catalogue.h"

#include <array>
#include <stdexcept>
#include <string>

namespace zq::record {
namespace {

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

// `path` is `entry` or lies below it (".text", "[3]").
bool Covers(std::string_view entry, std::string_view path) {
    if (path.substr(0, entry.size()) != entry)
        return false;
    return path.size() == entry.size() || path[entry.size()] == '.' || path[entry.size()] == '[';
}

} // namespace

std::span<const CatalogueField> GeneralCatalogue() {
    return kFields;
}

const CatalogueField *FindCatalogueField(std::string_view path) {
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

} // namespace zq::record
