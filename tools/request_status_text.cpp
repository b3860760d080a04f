// SPDX-License-Identifier: MIT
#include "tools/request_status_text.h"

#include "tools/status_text.h"

namespace zqtools {

// Gives a time-out and a stall their own advice, suited to a request the chip itself must answer,
// and passes every other status on to status_text. Both special texts still begin with the status
// name.
std::string request_status_text(ZQ_STATUS status) {
    switch (status) {
    case ZQ_TIMED_OUT:
        return status_name(status) +
               ": the chip did not answer the request in time; check the board's power and cable, then "
               "unplug and replug it and try again";
    case ZQ_STALLED:
        return status_name(status) +
               ": the chip refused the request; check the chip's firmware ('zq312ctl info'); --debug shows "
               "the refused request";
    default:
        return status_text(status);
    }
}

} // namespace zqtools
