// SPDX-License-Identifier: MIT
// ZQ_GetStatusName and ZQ_GetStatusText.
#include "include/zq312.h"
#include "library/base/status_words.h"

extern "C" {

ZQ_API const char *ZQ_GetStatusName(ZQ_STATUS status) {
    return zq::status_name(status);
}

ZQ_API const char *ZQ_GetStatusText(ZQ_STATUS status) {
    return zq::status_meaning(status);
}

} // extern "C"
