// SPDX-License-Identifier: MIT
// The standard requests of chapter nine as a device answers them on its default control pipe:
// GET_STATUS, CLEAR_FEATURE / SET_FEATURE, GET_DESCRIPTOR (device, configuration, string in each
// listed language, BOS, device qualifier and other-speed configuration below SuperSpeed),
// GET_CONFIGURATION / SET_CONFIGURATION, GET_INTERFACE / SET_INTERFACE, SET_SEL and
// SET_ISOCH_DELAY.  Anything else stalls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "testing/usb_descriptors.h"
#include "testing/usb_device_model.h"

namespace vchip {

// What a device remembers of the standard requests it was sent.
class standard_state {
public:
    explicit standard_state(const device_spec &spec) : configuration_(spec.configuration_value) {}

    // Reads and sets the halt of an endpoint; the device's transfers keep that state.
    struct endpoint_halts {
        std::function<bool(uint8_t endpoint)> halted;
        std::function<void(uint8_t endpoint, bool halt)> set;
    };

    // The answer to a standard request, or a stall.
    reply answer(const device_spec &spec, const setup_packet &setup, const std::vector<uint8_t> &out,
                 const endpoint_halts &halts);

    uint8_t configuration() const { return configuration_; }
    // The alternate setting `interface` runs; false for an interface or setting that is not there.
    bool select_alternate(const device_spec &spec, int interface, int alternate);
    int alternate(int interface) const;
    void reset(const device_spec &spec);

private:
    reply get_status(const device_spec &spec, const setup_packet &setup, const endpoint_halts &halts) const;
    reply feature(const device_spec &spec, const setup_packet &setup, bool set, const endpoint_halts &halts);
    static reply get_descriptor(const device_spec &spec, const setup_packet &setup);

    uint8_t configuration_;
    std::map<int, int> alternates_;
    bool remote_wakeup_ = false;
    bool u1_enabled_ = false, u2_enabled_ = false;
};

// True when the configuration has an endpoint with this address (endpoint 0 always exists).
bool has_endpoint(const device_spec &spec, uint8_t endpoint);

} // namespace vchip
