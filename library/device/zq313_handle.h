// SPDX-License-Identifier: MIT
// The first chip model layer: endpoint mapping, firmware version, the FIFO-mode start and a
// fixed-length configuration transfer.
#pragma once

#include "library/device/dev_handle.h"

namespace zq {

class zq313_handle : public dev_handle {
public:
    using dev_handle::dev_handle;

    uint8_t endpoint_to_channel(uint8_t endpoint) override;
    ZQ_STATUS get_firmware_version(uint32_t *version) override;
    ZQ_STATUS get_chip_config(uint8_t *destination) override;
    ZQ_STATUS set_chip_config(const uint8_t *record) override;
    bool accept_pipe_params(uint8_t endpoint, const ZQ_TRANSFER_PARAMS &record,
                            const ZQ_PIPE_PARAMS &block) override;
    ZQ_STATUS read_pipe(pipe *in_pipe, uint8_t *destination, uint32_t length, uint32_t *transferred,
                        uint32_t timeout_ms, uint8_t end_on_short) override;
    virtual uint16_t config_length() { return 428; }

protected:
    // Starts the device in FIFO mode; the pipe engine fills it in.  `data_interface` holds the
    // FIFO's endpoints (255: unknown).
    ZQ_STATUS init_fifo_mode(const ZQ_TRANSFER_PARAMS *table, uint8_t data_interface);
};

// The version word of a revision text "major.minor.patch-...": major in the top byte, minor
// in the byte below, patch in the low 16 bits.  False when the 16 bytes hold no '-'.  Numbers
// missing before the '-' count as 0.
bool parse_firmware_version(const uint8_t *revision, uint32_t *version);

} // namespace zq
