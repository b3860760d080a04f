// SPDX-License-Identifier: MIT
// The frame every exported function runs its work in: nothing thrown inside crosses the C
// interface (memory or threads running out become ZQ_INTERNAL_FAILURE, with a message), and
// a function that works on the session or on a handle finds it through one lookup.
#pragma once

#include <exception>
#include <utility>

#include "include/zq312.h"
#include "library/api/handle_lookup.h"
#include "library/base/log.h"

namespace zq {

// Runs `work` and answers what it answers; `failed` when it throws.  `function` names the
// export in the message.
template <typename Result, typename Work>
Result framed(const char *function, Result failed, Work &&work) noexcept {
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception &e) {
        log_message(1, "%s failed: %s\r\n", function, e.what());
    } catch (...) {
        log_message(1, "%s failed: an unexpected exception\r\n", function);
    }
    return failed;
}

// The frame of a function that answers a status.
template <typename Work>
ZQ_STATUS framed(const char *function, Work &&work) noexcept {
    return framed<ZQ_STATUS>(function, ZQ_INTERNAL_FAILURE, std::forward<Work>(work));
}

// The frame of a function that needs the library's session: `work(session &)` runs with it.
// Without one it answers ZQ_FORKED_CHILD in a forked child, else ZQ_INTERNAL_FAILURE (the
// session could not be set up; said in the log).
template <typename Work>
ZQ_STATUS with_session(const char *function, Work &&work) noexcept {
    return framed(function, [&]() -> ZQ_STATUS {
        session *s = obtain_session();
        if (s != nullptr)
            return work(*s);
        if (in_forked_child())
            return ZQ_FORKED_CHILD;
        log_message(1, "%s: constructor failed.\n", function);
        return ZQ_INTERNAL_FAILURE;
    });
}

// The frame of a function that works on the open handle behind `value`: `work(dev_handle &)`
// runs with the handle pinned; ZQ_BAD_HANDLE (ZQ_FORKED_CHILD in a forked child) when the
// value is not open.
template <typename Work>
ZQ_STATUS with_open_handle(const char *function, ZQ_HANDLE value, Work &&work) noexcept {
    return framed(function, [&]() -> ZQ_STATUS {
        const handle_ref found = verified_handle(value);
        if (!found)
            return missing_handle_status();
        return work(*found.get());
    });
}

} // namespace zq
