// SPDX-License-Identifier: MIT
// ZQ_SetHotplugCallback.
#include "include/zq312.h"
#include "library/api/export_frame.h"
#include "library/session/session.h"

extern "C" {

// Registers an application callback for device arrivals and departures, or removes it when
// `remove` is nonzero, through the session; the answer is 0 without a session.
ZQ_API int32_t ZQ_SetHotplugCallback(ZQ_HOTPLUG_CALLBACK callback, void *context, uint32_t remove) {
    return zq::framed<int32_t>(__func__, 0, [&]() -> int32_t {
        zq::session *s = zq::obtain_session();
        if (s == nullptr)
            return 0;
        return s->register_hotplug_callback(callback, context, remove != 0);
    });
}

} // extern "C"
