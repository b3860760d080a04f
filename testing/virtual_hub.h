// SPDX-License-Identifier: MIT
// A hub on the virtual bus, root hub or external: it enumerates like one (hub class, one
// interface with its status-change endpoint, BOS at SuperSpeed) and answers the hub class
// requests that tools send (hub descriptor, hub and port status, port features), with each port
// showing whether a device is connected to it.
#pragma once

#include <functional>
#include <string>

#include "testing/standard_requests.h"
#include "testing/usb_descriptors.h"
#include "testing/usb_device_model.h"

namespace vchip {

inline constexpr uint8_t root_hub_ports = 15;
inline constexpr uint8_t external_hub_ports = 7;

// The root hub of `bus` behind host controller `controller` (its PCI name).
device_spec root_hub_spec(int bus, int speed_mbps, const std::string &controller);
// An external hub at `ports` on `bus`.
device_spec external_hub_spec(int bus, const std::vector<uint8_t> &ports, int address, int speed_mbps);

class virtual_hub : public usb_device_model {
public:
    // `port_speed(port)` gives the speed in Mbit/s of the device at port 1..spec.hub_ports, 0 when none.
    virtual_hub(device_spec spec, std::function<int(int port)> port_speed);

    const device_spec &spec() const { return spec_; }
    std::recursive_mutex &lock() const override { return lock_; }
    reply control(const setup_packet &setup, const std::vector<uint8_t> &out_data) override;
    reply bulk_out(uint8_t endpoint, const std::vector<uint8_t> &data) override;
    std::optional<reply> bulk_in(uint8_t endpoint, size_t max_length) override;
    bool claim_allowed(int interface) const override;
    void note_claim(int, bool) override {}
    bool select_alternate(int interface, int alternate) override;
    void port_reset() override {}
    void clear_halt(uint8_t) override {}
    void set_wake(std::function<void()>) override {}
    std::function<void()> unplug_handler() const override { return {}; }
    bool gone() const override;
    void set_gone() override;

private:
    reply hub_request(const setup_packet &setup);
    std::vector<uint8_t> hub_descriptor() const;
    std::vector<uint8_t> port_status(int port) const;

    device_spec spec_;
    std::function<int(int)> port_speed_;
    mutable std::recursive_mutex lock_;
    standard_state standard_;
    bool gone_ = false;
};

} // namespace vchip
