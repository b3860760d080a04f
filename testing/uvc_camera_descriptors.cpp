#include "testing/uvc_camera_descriptors.h"

namespace vchip {
namespace {

constexpr uint8_t cs_interface = 0x24;
constexpr uint8_t vc_header = 0x01, vc_input_terminal = 0x02, vc_output_terminal = 0x03, vc_extension_unit = 0x06;
constexpr uint8_t camera_terminal_id = 1, output_terminal_id = 3;

} // namespace

std::vector<uint8_t> video_control_class_descriptors(uint8_t unit_id, const std::array<uint8_t, 16> &guid) {
    // Camera terminal (ITT_CAMERA), no optical zoom, three bytes of controls.
    const std::vector<uint8_t> camera{18, cs_interface, vc_input_terminal, camera_terminal_id, 0x01, 0x02, 0, 0, 0,
                                      0,  0,            0,                 0,                  0,    3,    0, 0, 0};
    std::vector<uint8_t> unit{26, cs_interface, vc_extension_unit, unit_id};
    unit.insert(unit.end(), guid.begin(), guid.end());
    unit.insert(unit.end(), {1 /*bNumControls*/, 1 /*bNrInPins*/, camera_terminal_id, 1 /*bControlSize*/,
                             0x01 /*control 1*/, 0 /*iExtension*/});
    // USB streaming output terminal fed by the extension unit.
    const std::vector<uint8_t> output{9, cs_interface, vc_output_terminal, output_terminal_id, 0x01, 0x01, 0,
                                      unit_id, 0};
    const auto total = static_cast<uint16_t>(13 + camera.size() + unit.size() + output.size());
    std::vector<uint8_t> d{13,
                           cs_interface,
                           vc_header,
                           0x10,
                           0x01, // UVC 1.10
                           static_cast<uint8_t>(total & 0xFF),
                           static_cast<uint8_t>(total >> 8),
                           0x00,
                           0x6C,
                           0xDC,
                           0x02, // 48 MHz clock
                           1,    // one streaming interface
                           1};   // interface 1
    d.insert(d.end(), camera.begin(), camera.end());
    d.insert(d.end(), unit.begin(), unit.end());
    d.insert(d.end(), output.begin(), output.end());
    return d;
}

device_spec zq312_camera_spec(uint8_t unit_id, bool configuration_interface) {
    device_spec spec = zq312_spec();
    spec.interfaces[0].alternates[0].extra = video_control_class_descriptors(unit_id, zq312_xu_guid);
    if (!configuration_interface)
        spec.interfaces.pop_back(); // the vendor interface
    return spec;
}

} // namespace vchip
