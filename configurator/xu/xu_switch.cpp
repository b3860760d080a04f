// SPDX-License-Identifier: MIT
#include "configurator/xu/xu_switch.h"

#include <cerrno>

#include "configurator/xu/xu_trace.h"

namespace orvane {

// Searches the video devices for the ZQ312's extension unit and either probes it or sends it one
// byte, tracing as it goes. probe_xu and request_aux_interface both run enum_set_xu, which tries
// the devices in list order and stops at the first success. For each device, open_xu_control
// relies on find_xu_node, which wants a matching GUID and also a successful GetInfo on control 1.
// A status of 0 means success; other values travel up unchanged until probe_xu reduces them to a
// bool.
int find_xu_node(VideoDevices &devices, XuTrace &trace, const VideoDevice &device, const Guid &set,
                 std::uint8_t *node) {
    if (device.units.empty())
        return -ENOENT;
    trace.Write("dwNumNodes: %d\n", static_cast<int>(device.units.size()));
    int failure = -ENOENT;
    for (const ExtensionUnit &unit : device.units) {
        trace.Write("%s\n", GuidText(unit.guid).c_str());
        if (unit.guid != set) {
            // The last unit examined decides the result: if a matching unit fails its probe and a
            // unit with another GUID follows, the caller gets -ENOENT and not the probe's error.
            failure = -ENOENT;
            continue;
        }
        trace.Write("GUID match\n");
        const int status = devices.GetInfo(device, unit.unit_id, 1);
        if (status == 0) {
            trace.Write("KsProperty success\n");
            *node = unit.unit_id;
            return 0;
        }
        // The search goes on after a failed probe, since a later unit with the same GUID may still
        // answer.
        failure = status;
    }
    return failure;
}

int open_xu_control(VideoDevices &devices, XuTrace &trace, const VideoDevice &device, const Guid &set,
                    XuControl *control) {
    std::uint8_t node = 0;
    const int status = find_xu_node(devices, trace, device, set, &node);
    if (status != 0) {
        // The cast shows a negative errno in two's complement: -2 is traced as 0xfffffffe.
        trace.Write("find_xu_node failed 0x%x \n", static_cast<unsigned>(status));
        return status;
    }
    *control = XuControl{set, node};
    return 0;
}

int set_xu_control(VideoDevices &devices, XuTrace &trace, const VideoDevice &device, std::uint8_t value) {
    XuControl control{};
    int status = open_xu_control(devices, trace, device, kPropsetIdZq312Xu, &control);
    if (status != 0) {
        trace.Write("ERROR: Unable to open PROPSETID_ZQ312_XU. (Error 0x%08X)\n",
                    static_cast<unsigned>(status));
        return status;
    }
    const std::uint8_t data[1] = {value};
    // Writes to control 1, the same control that find_xu_node has just probed on this unit.
    status = devices.SetCur(device, control.node, 1, data);
    if (status != 0)
        trace.Write("ERROR: Unable to set xu. (Error 0x%08X)\n", static_cast<unsigned>(status));
    return status;
}

int enum_set_xu(VideoDevices &devices, XuTrace &trace, std::uint8_t value, bool set) {
    trace.Write("enum_set_xu: Enumerating video input devices ...\n");
    std::vector<VideoDevice> list;
    int status = devices.List(&list);
    if (status != 0) {
        trace.Write("ERROR: Unable to create system device enumerator %d.\n", status);
        return status;
    }
    if (list.empty()) {
        trace.Write("ERROR: Unable to create class enumerator %d.\n", kStatusNoDevice);
        // This status is positive, so callers can tell an empty list from the negative errno of a
        // list that could not be read.
        return kStatusNoDevice;
    }
    status = -ENODEV;
    for (const VideoDevice &device : list) {
        trace.Write("  Found device: %s [%s]\n", device.name.c_str(), device.path.c_str());
        if (set) {
            // A device without the unit, or one that refuses the write, does not end the loop; the
            // next device gets its turn.
            status = set_xu_control(devices, trace, device, value);
            if (status == 0) {
                trace.Write("set xu.\n");
                return 0;
            }
        } else {
            XuControl control{};
            status = open_xu_control(devices, trace, device, kPropsetIdZq312Xu, &control);
            if (status == 0)
                return 0;
        }
    }
    // Holds the failure of the last device tried; the errors of earlier ones are just in the
    // trace.
    return status;
}

bool probe_xu(VideoDevices &devices) {
    XuTrace trace;
    trace.WriteHeader();
    // With set false the value 0 is not sent to a device.
    return enum_set_xu(devices, trace, 0, false) == 0;
}

int request_aux_interface(VideoDevices &devices) {
    XuTrace trace;
    trace.WriteHeader();
    const int status = enum_set_xu(devices, trace, kAuxInterfaceRequest, true);
    if (status != 0)
        trace.Write("ERROR: Unable to set xu.\n");
    return status;
}

bool probe_xu() {
    V4l2VideoDevices devices;
    return probe_xu(devices);
}

int request_aux_interface() {
    V4l2VideoDevices devices;
    return request_aux_interface(devices);
}

} // namespace orvane
