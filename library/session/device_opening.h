// SPDX-License-Identifier: MIT
// Opening a listed chip for ZQ_Create: find it by position or by text, open its USB device,
// build its handle with the transfer-parameter table and hand the handle to the session.
#pragma once

#include <cstdint>

#include "include/zq312.h"

namespace zq {

class session;

// Opens the chip `identifier` and `flags` select (as ZQ_Create takes them) and writes the new
// handle's value to *out (null on failure).  The transfer parameters are used up only by an
// open that succeeds.  Memory or threads running out while the handle is built answer
// ZQ_OPEN_FAILED; anything thrown before the chip is found is left to the caller.
ZQ_STATUS open_listed_chip(session &s, const void *identifier, uint32_t flags, ZQ_HANDLE *out);

} // namespace zq
