// SPDX-License-Identifier: MIT
// What a status of the zq312 library means, in the words a message box shows: the library's own
// sentence and name ("the chip left the bus (ZQ_DEVICE_GONE)"), and advice where the
// configurator's user can do something the sentence does not say.  The log keeps the number too.
#pragma once

#include <QString>

#include "zq312.h"

namespace orvane {

// "the chip left the bus (ZQ_DEVICE_GONE)"; an unknown status by its number.
QString StatusWords(ZQ_STATUS status);
// "ZQ_TIMED_OUT", or "status 99".
QString StatusName(ZQ_STATUS status);

} // namespace orvane
