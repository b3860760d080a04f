// SPDX-License-Identifier: MIT
// What a status of the zq312 library means, in the words a message box shows: "the chip did not
// answer in time (ZQ_TIMED_OUT)". The log keeps the number as well.
#pragma once

#include <QString>

#include "zq312.h"

// "the chip did not answer in time (ZQ_TIMED_OUT)"; an unknown status by its number.
QString StatusWords(ZQ_STATUS status);
// "ZQ_TIMED_OUT", or "status 99".
QString StatusName(ZQ_STATUS status);
