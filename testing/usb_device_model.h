// SPDX-License-Identifier: MIT
// What the usbfs emulation needs of a device on the virtual bus: answers to control requests and
// transfers, interface claims, endpoint halts and port resets.  A ZQ312 (virtual_chip) and a hub
// (virtual_hub) are such devices.  Every member may be called from any thread; the usbfs
// emulation holds `lock()` while it works with the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vchip {

struct setup_packet {
    uint8_t request_type;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
};

// How the device answers one request or transfer: status 0 or a negative errno (-EPIPE stall,
// -EPROTO bus error, -EOVERFLOW); `complete` false leaves it pending until cancelled.  For an OUT
// transfer `accepted` tells how many bytes the device took when that is not all of them.
struct reply {
    int status = 0;
    std::vector<uint8_t> data;
    bool complete = true;
    std::optional<size_t> accepted = std::nullopt;
};

class usb_device_model {
public:
    virtual ~usb_device_model() = default;

    virtual std::recursive_mutex &lock() const = 0;
    virtual reply control(const setup_packet &setup, const std::vector<uint8_t> &out_data) = 0;
    virtual reply bulk_out(uint8_t endpoint, const std::vector<uint8_t> &data) = 0;
    // Data for an IN transfer of at most max_length bytes, or nothing yet.
    virtual std::optional<reply> bulk_in(uint8_t endpoint, size_t max_length) = 0;
    virtual bool claim_allowed(int interface) const = 0;
    virtual void note_claim(int interface, bool claimed) = 0;
    // The interface whose endpoint `endpoint` is (usbfs claims it on a transfer's behalf), or -1.
    virtual int interface_of_endpoint(uint8_t) const { return -1; }
    // USBDEVFS_SETINTERFACE: the host selects an alternate setting; false refuses it.
    virtual bool select_alternate(int interface, int alternate) = 0;
    virtual void port_reset() = 0;
    virtual void clear_halt(uint8_t endpoint) = 0;
    // Called (with the device's lock held) whenever IN data may have become available.
    virtual void set_wake(std::function<void()> wake) = 0;
    // Called (without the lock) when the device vanishes from the bus on its own.
    virtual std::function<void()> unplug_handler() const = 0;
    virtual bool gone() const = 0;
    virtual void set_gone() = 0;
};

} // namespace vchip
