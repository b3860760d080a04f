// SPDX-License-Identifier: MIT
#include "testing/standard_requests.h"

#include <algorithm>
#include <cerrno>

namespace vchip {
namespace {

// Answers standard control requests for a simulated USB device from its device_spec plus the
// little state that requests can change. answer() rejects class and vendor requests, checks
// direction and recipient, then replies itself or hands over to get_status, feature or
// get_descriptor. Descriptor bytes are built afresh from the spec on each request, while endpoint
// halts live with the caller and are reached through the endpoint_halts callbacks. The
// configuration value and the alternate settings belong together: setting a configuration or
// calling reset drops the alternates.
constexpr uint8_t req_get_status = 0, req_clear_feature = 1, req_set_feature = 3, req_get_descriptor = 6,
                  req_get_configuration = 8, req_set_configuration = 9, req_get_interface = 10,
                  req_set_interface = 11, req_set_sel = 48, req_set_isoch_delay = 49;
constexpr uint16_t endpoint_halt = 0, device_remote_wakeup = 1, test_mode = 2, u1_enable = 48, u2_enable = 49,
                   function_suspend = 0;

// A refused request carries -EPIPE, the error Linux reports for a stalled control transfer.
reply stall() {
    return reply{-EPIPE, {}, true};
}

// An empty vector means the descriptor does not exist, so it becomes a stall and not an empty
// success.
reply answer_bytes(std::vector<uint8_t> d, uint16_t length) {
    if (d.empty())
        return stall();
    // The host may ask for less than there is: 18 bytes with a length of 8 give the first 8.
    // Taking the minimum also keeps resize from padding a short descriptor with zeros when the
    // length is larger.
    d.resize(std::min<size_t>(d.size(), length));
    return reply{0, std::move(d), true};
}

// The sign is tested before the cast, because a negative number would turn into a huge size_t.
bool has_interface(const device_spec &spec, int interface) {
    return interface >= 0 && static_cast<size_t>(interface) < spec.interfaces.size();
}

} // namespace

bool has_endpoint(const device_spec &spec, uint8_t endpoint) {
    // Masking the direction bit makes both 0x00 and 0x80 count as endpoint 0, which no interface
    // lists.
    if ((endpoint & 0x7F) == 0)
        return true;
    // The search covers the endpoints of all alternate settings, selected or not, and compares the
    // full address, so 0x81 does not match 0x01.
    const auto endpoints = all_endpoints(spec);
    return std::any_of(endpoints.begin(), endpoints.end(),
                       [endpoint](const endpoint_spec &e) { return e.address == endpoint; });
}

// Goes back to the configured state of the spec, not to configuration 0. Endpoint halts are not
// stored here, so the caller has to clear them itself.
void standard_state::reset(const device_spec &spec) {
    configuration_ = spec.configuration_value;
    alternates_.clear();
    remote_wakeup_ = u1_enabled_ = u2_enabled_ = false;
}

// Checks both numbers before it writes, so a refused selection leaves the earlier setting in
// place.
bool standard_state::select_alternate(const device_spec &spec, int interface, int alternate) {
    if (!has_interface(spec, interface) || alternate < 0 ||
        static_cast<size_t>(alternate) >= spec.interfaces[static_cast<size_t>(interface)].alternates.size())
        return false;
    alternates_[interface] = alternate;
    return true;
}

// An interface without an entry runs setting 0, which is why clearing the map is enough to return
// each interface to its default.
int standard_state::alternate(int interface) const {
    auto it = alternates_.find(interface);
    return it == alternates_.end() ? 0 : it->second;
}

reply standard_state::get_status(const device_spec &spec, const setup_packet &setup,
                                 const endpoint_halts &halts) const {
    if (setup.value != 0 || setup.length != 2)
        return stall();
    uint16_t status = 0;
    switch (setup.request_type & 0x1F) {
    case 0: // device: self-powered, remote wakeup, U1 and U2 enabled
        // A self-powered device with remote wakeup and U1 enabled gives 1 | 2 | 4 = 7, sent as the
        // bytes 07 00.
        status = static_cast<uint16_t>(((spec.attributes & 0x40) ? 1 : 0) | (remote_wakeup_ ? 2 : 0) |
                                       (u1_enabled_ ? 4 : 0) | (u2_enabled_ ? 8 : 0));
        break;
    case 1:
        if (!has_interface(spec, setup.index & 0xFF))
            return stall();
        break;
    case 2: {
        const auto endpoint = static_cast<uint8_t>(setup.index & 0xFF);
        if (!has_endpoint(spec, endpoint))
            return stall();
        // Endpoint 0 and an unset callback both read as not halted; calling an empty std::function
        // would throw.
        status = halts.halted && (endpoint & 0x7F) != 0 && halts.halted(endpoint) ? 1 : 0;
        break;
    }
    default:
        return stall();
    }
    return reply{0, {static_cast<uint8_t>(status & 0xFF), static_cast<uint8_t>(status >> 8)}, true};
}

reply standard_state::feature(const device_spec &spec, const setup_packet &setup, bool set,
                              const endpoint_halts &halts) {
    switch (setup.request_type & 0x1F) {
    case 0:
        if (setup.value == device_remote_wakeup)
            remote_wakeup_ = set;
        else if (setup.value == u1_enable && is_super_speed(spec))
            u1_enabled_ = set;
        else if (setup.value == u2_enable && is_super_speed(spec))
            u2_enabled_ = set;
        else if (!(set && setup.value == test_mode))
            return stall();
        return reply{};
    case 1:
        if (!has_interface(spec, setup.index & 0xFF) || setup.value != function_suspend)
            return stall();
        return reply{};
    case 2: {
        const auto endpoint = static_cast<uint8_t>(setup.index & 0xFF);
        if (setup.value != endpoint_halt || !has_endpoint(spec, endpoint))
            return stall();
        // A halt request for endpoint 0 succeeds without reaching the callback.
        if ((endpoint & 0x7F) != 0 && halts.set)
            halts.set(endpoint, set);
        return reply{};
    }
    default:
        return stall();
    }
}

reply standard_state::get_descriptor(const device_spec &spec, const setup_packet &setup) {
    // The high byte of the value is the descriptor type and the low byte its index: 0x0302 asks
    // for string 2.
    const uint8_t type = setup.value >> 8, index = setup.value & 0xFF;
    switch (type) {
    case 1:
        return answer_bytes(device_descriptor(spec), setup.length);
    case 2:
        return index == 0 ? answer_bytes(configuration_descriptor(spec), setup.length) : stall();
    case 3:
        // String 0 is the language list itself, so the language sent with it is ignored.
        return answer_bytes(string_descriptor(spec, index, index == 0 ? 0 : setup.index), setup.length);
    case 6:
        return answer_bytes(device_qualifier_descriptor(spec), setup.length);
    case 7:
        return index == 0 ? answer_bytes(other_speed_configuration_descriptor(spec), setup.length) : stall();
    case 15:
        return answer_bytes(bos_descriptor(spec), setup.length);
    default:
        return stall();
    }
}

reply standard_state::answer(const device_spec &spec, const setup_packet &setup,
                             const std::vector<uint8_t> &out, const endpoint_halts &halts) {
    const bool in = (setup.request_type & 0x80) != 0;
    // Bits 5 and 6 hold the request type, and zero there means standard.
    if ((setup.request_type & 0x60) != 0)
        return stall();
    switch (setup.request) {
    case req_get_status:
        return in ? get_status(spec, setup, halts) : stall();
    case req_clear_feature:
    case req_set_feature:
        return in ? stall() : feature(spec, setup, setup.request == req_set_feature, halts);
    case req_get_descriptor:
        return setup.request_type == 0x80 ? get_descriptor(spec, setup) : stall();
    case req_get_configuration:
        if (setup.request_type != 0x80 || setup.length != 1)
            return stall();
        return reply{0, {configuration_}, true};
    case req_set_configuration:
        if (setup.request_type != 0x00 || (setup.value != 0 && setup.value != spec.configuration_value))
            return stall();
        configuration_ = static_cast<uint8_t>(setup.value);
        // Choosing a configuration, even the current one again, puts the interfaces back to
        // setting 0.
        alternates_.clear();
        return reply{};
    case req_get_interface:
        if (setup.request_type != 0x81 || setup.length != 1 || configuration_ == 0 ||
            !has_interface(spec, setup.index & 0xFF))
            return stall();
        return reply{0, {static_cast<uint8_t>(alternate(setup.index & 0xFF))}, true};
    case req_set_interface:
        // select_alternate comes last because it changes state; the checks before it must already
        // have passed.
        if (setup.request_type != 0x01 || configuration_ == 0 ||
            !select_alternate(spec, setup.index & 0xFF, setup.value))
            return stall();
        return reply{};
    case req_set_sel:
        // The six bytes are checked for their length but not kept.
        return setup.request_type == 0x00 && setup.length == 6 && out.size() == 6 ? reply{} : stall();
    case req_set_isoch_delay:
        return setup.request_type == 0x00 ? reply{} : stall();
    default:
        return stall();
    }
}

} // namespace vchip
