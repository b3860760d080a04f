// SPDX-License-Identifier: MIT
// The class of every opened device: configuration transfer sized by the record's length word.
#pragma once

#include "library/device/zq312_handle.h"

namespace zq {

// The largest record layout; a chip naming a longer record is refused.
inline constexpr uint16_t largest_record_length = 4064;

class zq312a_handle : public zq312_handle {
public:
    using zq312_handle::zq312_handle;

    ZQ_STATUS get_chip_config(uint8_t *destination) override;
    ZQ_STATUS set_chip_config(const uint8_t *record) override;
};

} // namespace zq
