// SPDX-License-Identifier: MIT
// Installs the ZQ312 handle factory into the device model when the library is loaded.
#include "library/device/dev_handle.h"
#include "library/base/device_model.h"

namespace zq {

namespace {

std::unique_ptr<dev_handle> make_zq312_handle(usb_handle &opened, const device_record &) {
    return std::make_unique<dev_handle>(opened);
}

const bool factory_installed = [] {
    the_model().make_handle = &make_zq312_handle;
    return true;
}();

} // namespace

// Called by ZQ_Create so that a static link of the library keeps this initialiser.
bool zq312_factory_linked() {
    return factory_installed;
}

} // namespace zq
