// SPDX-License-Identifier: MIT
// The transfer-parameter table that sizes the pipes of the next open.
#include "include/zq312.h"
#include "library/api/export_frame.h"
#include "library/pipes/transfer_params.h"
#include "library/session/session.h"

extern "C" ZQ_API ZQ_STATUS ZQ_SetTransferParams(const ZQ_TRANSFER_PARAMS *params, uint32_t channel) {
    return zq::framed(__func__, [&]() -> ZQ_STATUS {
        if (zq::in_forked_child())
            return ZQ_FORKED_CHILD; // the table serves the parent's opens
        return zq::store_transfer_params(params, channel);
    });
}
