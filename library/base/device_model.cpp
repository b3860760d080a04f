// SPDX-License-Identifier: MIT
#include "library/base/device_model.h"

#include "library/base/recognition.h"

namespace zq {

// Built on the first call, thread-safely; all callers share this one object.
device_model &the_model() {
    static device_model model{&is_zq312_device, 312, "ZQ_DEVICE_312"};
    return model;
}

} // namespace zq
