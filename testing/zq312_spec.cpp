// SPDX-License-Identifier: MIT
// The ZQ312 as it enumerates: its interfaces, their names and the UVC function's descriptors.
#include "testing/usb_descriptors.h"
#include "testing/uvc_camera_descriptors.h"

namespace vchip {

interface_spec video_control_interface() {
    alternate_spec alt{0x0E, 0x01, 0x00, {}, {}};
    alt.extra = video_control_class_descriptors(default_extension_unit_id, zq312_xu_guid);
    alt.name = "ZQ312 Video Control";
    return interface_spec{{alt}};
}

// One alternate setting: the chip streams over a bulk endpoint.  More alternate settings give the
// isochronous form (setting 0 without bandwidth, the others with an isochronous endpoint).
interface_spec video_streaming_interface(int alternates) {
    interface_spec itf;
    for (int i = 0; i < alternates; ++i) {
        alternate_spec alt{0x0E, 0x02, 0x00, {}, {}};
        if (i == 0)
            alt.extra = video_streaming_class_descriptors(default_video_format(), video_endpoint);
        if (alternates == 1)
            alt.endpoints.push_back({video_endpoint, 0x02, 1024, 0, 15});
        else if (i > 0)
            alt.endpoints.push_back({video_endpoint, 0x05, 1024, 1});
        alt.name = "ZQ312 Video Streaming";
        itf.alternates.push_back(alt);
    }
    return itf;
}

interface_spec vendor_interface() {
    alternate_spec alt{
        0xFF, 0x06, 0x02, {{0x86, 0x03, 64, 4}, {0x85, 0x02, 1024, 0}, {0x05, 0x02, 1024, 0}}, {}};
    alt.name = "ZQ312 Configuration";
    return interface_spec{{alt}};
}

device_spec zq312_spec() {
    device_spec spec;
    // The video control and streaming interfaces form the video function.
    spec.associations = {{0, 2, 0x0E, 0x03, 0x00, "ZQ312 Video"}};
    spec.interfaces = {video_control_interface(), video_streaming_interface(), vendor_interface()};
    return spec;
}

} // namespace vchip
