// SPDX-License-Identifier: MIT
// The general section at the start of every record (bytes 0 to 939, the same in both layouts)
// and the two tail bytes whose place depends on the layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "config_record/record.h"

namespace zq::record {

namespace general {
inline constexpr std::size_t kRecordLength = 0; // 2 bytes
inline constexpr std::size_t kMaxPowerHs = 2;   // bMaxPower at high and full speed, 2 mA units
inline constexpr std::size_t kMaxPowerSs = 3;   // bMaxPower at SuperSpeed, 8 mA units
inline constexpr std::size_t kVendorId = 4;     // 2 bytes
inline constexpr std::size_t kProductId = 6;    // 2 bytes
inline constexpr std::size_t kDeviceFlags = 8;
inline constexpr std::size_t kGpio01Config = 9;
inline constexpr std::size_t kGpio2Config = 10;
inline constexpr std::size_t kReservedByte11 = 11; // not interpreted
inline constexpr std::size_t kFifoAlloc = 12;      // 8 codes
inline constexpr std::size_t kBurstAlloc = 20;     // 8 codes
inline constexpr std::size_t kRevision = 28;
inline constexpr std::size_t kRevisionSize = 16;
inline constexpr std::size_t kReserved44 = 44; // bytes 44 to 107, not interpreted
inline constexpr std::size_t kReserved44Size = 64;
inline constexpr std::size_t kStringTable = 108;     // 7 slots of 64 bytes
inline constexpr std::size_t kStringTableCopy = 556; // 6 slots of 64 bytes
} // namespace general

inline std::uint8_t MaxPowerHs(const ConfigRecord &r) {
    return r.Byte(general::kMaxPowerHs);
}
inline bool SetMaxPowerHs(ConfigRecord &r, std::uint8_t v) {
    return r.SetByte(general::kMaxPowerHs, v);
}
inline std::uint8_t MaxPowerSs(const ConfigRecord &r) {
    return r.Byte(general::kMaxPowerSs);
}
inline bool SetMaxPowerSs(ConfigRecord &r, std::uint8_t v) {
    return r.SetByte(general::kMaxPowerSs, v);
}

inline std::uint16_t VendorId(const ConfigRecord &r) {
    return static_cast<std::uint16_t>(r.ReadLe(general::kVendorId, 2));
}
inline bool SetVendorId(ConfigRecord &r, std::uint16_t v) {
    return r.WriteLe(general::kVendorId, 2, v);
}
inline std::uint16_t ProductId(const ConfigRecord &r) {
    return static_cast<std::uint16_t>(r.ReadLe(general::kProductId, 2));
}
inline bool SetProductId(ConfigRecord &r, std::uint16_t v) {
    return r.WriteLe(general::kProductId, 2, v);
}

// Firmware revision: 16 bytes of 8-bit text, not necessarily terminated. Never written by the
// configurator; the setter exists for decoders that rebuild a record.
std::array<std::uint8_t, general::kRevisionSize> RevisionBytes(const ConfigRecord &r);
bool SetRevisionBytes(ConfigRecord &r, const std::array<std::uint8_t, general::kRevisionSize> &bytes);
// The revision as shown after "Revision:": the bytes up to the first 0, at most 16.
std::string RevisionText(const ConfigRecord &r);

// i2c_address: 7-bit address in bits 0 to 6; bit 7 must be 0 (see IsI2cAddressValid).
std::uint8_t I2cAddress(const ConfigRecord &r);
bool SetI2cAddress(ConfigRecord &r, std::uint8_t address);
inline bool IsI2cAddressValid(std::uint8_t address) {
    return (address & 0x80) == 0;
}

// Raw bit-field bytes (the named fields are in bit_fields.h).
std::uint8_t AuxConfigByte(const ConfigRecord &r);

} // namespace zq::record
