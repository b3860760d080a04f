// The object behind an opened device.  The session owns every initialised handle and
// destroys it through the virtual destructor.
#pragma once

#include <cstdint>

#include "include/zq312.h"
#include "library/device/usb_handle.h"
#include "library/session/device_key.h"

namespace zq {

class dev_handle {
public:
    explicit dev_handle(usb_handle &source);
    virtual ~dev_handle();
    dev_handle(const dev_handle &) = delete;
    dev_handle &operator=(const dev_handle &) = delete;

    // Transfer-parameter table: four records, one per channel.
    virtual bool init(ZQ_TRANSFER_PARAMS *table) = 0;

    device_key key() const { return device_key_; }
    usb_handle &usb() { return usb_; }

protected:
    device_key device_key_ = 0;
    usb_handle usb_;
};

} // namespace zq
