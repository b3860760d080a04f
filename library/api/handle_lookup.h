// SPDX-License-Identifier: MIT
// How exported device functions reach a handle: the session finds the object behind the
// value the application holds among the opened handles; the value itself is never used as
// an address.
#pragma once

#include "library/device/dev_handle.h"
#include "library/session/session.h"

namespace zq {

// The open handle behind `value`, or null (also when the session cannot be created).
inline dev_handle *open_handle(session *s, ZQ_HANDLE value) {
    return s == nullptr ? nullptr : s->find_open(value);
}

// What an export answers when it finds no open handle: `otherwise` (ZQ_BAD_HANDLE unless the
// function says else), or ZQ_FORKED_CHILD in a child made by fork().
inline ZQ_STATUS missing_handle_status(ZQ_STATUS otherwise = ZQ_BAD_HANDLE) {
    return unavailable_session_status(otherwise);
}

} // namespace zq
