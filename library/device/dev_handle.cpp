#include "library/device/dev_handle.h"

#include <libusb.h>

namespace zq {

dev_handle::dev_handle(usb_handle &source) {
    const std::set<int> claimed = source.claimed();
    usb_.adopt(source.release_ownership(), claimed);
    if (usb_.get() != nullptr)
        device_key_ = key_of(libusb_get_device(usb_.get()));
}

dev_handle::~dev_handle() = default;

} // namespace zq
