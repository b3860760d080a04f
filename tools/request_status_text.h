// SPDX-License-Identifier: MIT
// Words for the status of a request to the chip itself (its record, GPIO, memory window,
// descriptors): a time-out there means the chip did not answer, not that a FIFO moved no data,
// and the commands that send such requests have no --timeout to offer.
#pragma once

#include <string>

#include "zq312.h"

namespace zqtools {

// "ZQ_TIMED_OUT: the chip did not answer the request in time; ..."; for the statuses a request
// shares with every other call, what status_text says.
std::string request_status_text(ZQ_STATUS status);

} // namespace zqtools
