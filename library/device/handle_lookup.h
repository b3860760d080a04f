// How exported device functions reach a handle: the value the application holds is the
// handle's address, used only after the session has found it among the opened handles.
#pragma once

#include "library/device/dev_handle.h"
#include "library/session/session.h"

namespace zq {

// The open handle behind `value`, or null (also when the session cannot be created).
inline dev_handle *open_handle(session *s, ZQ_HANDLE value) {
    if (s == nullptr || !s->is_open_handle(value))
        return nullptr;
    return static_cast<dev_handle *>(value);
}

} // namespace zq
