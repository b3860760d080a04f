// SPDX-License-Identifier: MIT
// Words for the library's status codes: the name a user can search for, what it means and what
// to do about it, as zq312ctl's error messages show them ("ZQ_IO_FAILED: ...").
#pragma once

#include <string>

#include "zq312.h"

namespace zqtools {

// "ZQ_IO_FAILED"; "status 7" for a value the library does not define.
std::string status_name(ZQ_STATUS status);

// "ZQ_IO_FAILED: a USB request to the chip failed; check the cable ..."
std::string status_text(ZQ_STATUS status);

} // namespace zqtools
