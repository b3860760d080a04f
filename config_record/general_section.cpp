// SPDX-License-Identifier: MIT
#include "config_record/general_section.h"

namespace zq::record {

// Reads the revision and the two tail bytes, and writes the revision and the I2C address, through
// ConfigRecord's bounded accessors. The revision sits at a fixed offset, while the tail offsets
// are looked up from the record's own layout on each call. Bytes a short record lacks read as 0,
// so RevisionText ends there.
std::array<std::uint8_t, general::kRevisionSize> RevisionBytes(const ConfigRecord &r) {
    std::array<std::uint8_t, general::kRevisionSize> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = r.Byte(general::kRevision + i);
    return out;
}

bool SetRevisionBytes(ConfigRecord &r, const std::array<std::uint8_t, general::kRevisionSize> &bytes) {
    return r.PutBytes(general::kRevision, bytes);
}

std::string RevisionText(const ConfigRecord &r) {
    std::string text;
    for (std::uint8_t b : RevisionBytes(r)) {
        if (b == 0)
            break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

std::uint8_t I2cAddress(const ConfigRecord &r) {
    return r.Byte(I2cAddressOffset(r.layout()));
}
bool SetI2cAddress(ConfigRecord &r, std::uint8_t address) {
    // With a length word of 4064 this is byte 4061, with 2768 byte 2765; false when the record
    // ends before it.
    return r.SetByte(I2cAddressOffset(r.layout()), address);
}

std::uint8_t AuxConfigByte(const ConfigRecord &r) {
    return r.Byte(AuxConfigOffset(r.layout()));
}

} // namespace zq::record
