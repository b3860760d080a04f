// SPDX-License-Identifier: MIT
// What `zq312ctl --version` prints: the tool's version, and the versions of the zq312 library
// and of libusb this process actually runs with (not the ones it was built against).
#pragma once

#include <string>

namespace zqtools {

std::string version_text();

} // namespace zqtools
