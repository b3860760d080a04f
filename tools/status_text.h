// SPDX-License-Identifier: MIT
// Words for the library's status codes as zq312ctl's error messages show them: the name a user
// can search for and what it means (both from the library), and what to do about it here.
#pragma once

#include <string>

#include "zq312.h"

namespace zqtools {

// "ZQ_IO_FAILED"; "status 7" for a value the library does not define.
std::string status_name(ZQ_STATUS status);

// "ZQ_IO_FAILED: a USB request to the chip or a transfer with it failed; check the cable ..."
std::string status_text(ZQ_STATUS status);

} // namespace zqtools
