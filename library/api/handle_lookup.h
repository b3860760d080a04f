// SPDX-License-Identifier: MIT
// How exported functions reach a handle: the session's handle table finds the object behind
// the value the application holds (the value itself is never used as an address) and pins it
// for as long as the call keeps the reference, so a close on another thread waits for the call.
#pragma once

#include "library/device/dev_handle.h"
#include "library/session/session.h"

namespace zq {

// The open handle behind `value`, pinned; empty when there is none (also when the session
// cannot be created).
inline handle_ref open_handle(session *s, ZQ_HANDLE value) {
    if (s == nullptr)
        return {};
    return s->find_open(value);
}

// The same for the session of the loaded library; a null value is never open.
inline handle_ref verified_handle(ZQ_HANDLE value) {
    if (value == nullptr)
        return {};
    return open_handle(obtain_session(), value);
}

// What an export answers when it finds no open handle: `otherwise` (ZQ_BAD_HANDLE unless the
// function says else), or ZQ_FORKED_CHILD in a child made by fork().
inline ZQ_STATUS missing_handle_status(ZQ_STATUS otherwise = ZQ_BAD_HANDLE) {
    return unavailable_session_status(otherwise);
}

} // namespace zq
