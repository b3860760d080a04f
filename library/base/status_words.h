// SPDX-License-Identifier: MIT
// The name and the plain meaning of every status code, in one table the exports and the
// library's own messages share.
#pragma once

#include "include/zq312.h"

namespace zq {

// "ZQ_TIMED_OUT" for ZQ_TIMED_OUT; "ZQ_UNKNOWN_STATUS" for a value the library never answers.
// Static storage: the text lives as long as the library is loaded.
const char *status_name(ZQ_STATUS status) noexcept;

// One plain sentence that says what the status means; a sentence of its own for a value the
// library never answers.  Static storage.
const char *status_meaning(ZQ_STATUS status) noexcept;

} // namespace zq
