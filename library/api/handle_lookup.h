// SPDX-License-Identifier: MIT
// How exported functions reach a handle: the session's handle table finds the object behind
// the value the application holds (the value itself is never used as an address) and pins it
// for as long as the call keeps the reference, so a close on another thread waits for the call.
#pragma once

#include "library/device/dev_handle.h"
#include "library/session/session.h"

namespace zq {

// The open handle behind `value`, pinned; empty when there is none (a null value, a closed
// one, or no session).
inline handle_ref verified_handle(ZQ_HANDLE value) {
    if (value == nullptr)
        return {};
    session *s = obtain_session();
    if (s == nullptr)
        return {};
    return s->find_open(value);
}

// What an export answers when it finds no open handle: ZQ_BAD_HANDLE, or ZQ_FORKED_CHILD in a
// child made by fork().
inline ZQ_STATUS missing_handle_status() {
    return unavailable_session_status(ZQ_BAD_HANDLE);
}

} // namespace zq
