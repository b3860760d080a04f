// SPDX-License-Identifier: MIT
#include "testing/record_descriptors.h"

#include <string>

#include "config_record/config_record.h"

namespace vchip {
namespace {

using zq::record::ConfigRecord;

// Derives what a chip shows on the bus from its stored record. The bus speed picks the frame
// section: 5000 Mbit/s and up SuperSpeed, 480 up to that high speed, anything lower full speed.
// From it and the control block one function builds the UVC description; the other overlays ids,
// strings and power on a base spec and calls the first to rewrite the video interfaces' class
// descriptors. Both fall back to defaults or base values where the record has nothing usable.
zq::record::Speed section_for(int speed_mbps) {
    if (speed_mbps >= 5000)
        return zq::record::Speed::kSuper;
    return speed_mbps >= 480 ? zq::record::Speed::kHigh : zq::record::Speed::kFull;
}

// Lowest byte first, as USB descriptors store numbers: 0x123456 becomes 0x56, 0x34, 0x12. Bits 24
// and up are dropped.
std::array<uint8_t, 3> three_bytes(uint32_t bits) {
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16)};
}

} // namespace

uvc_function uvc_function_from_record(const std::vector<uint8_t> &record, int speed_mbps) {
    uvc_function f{{}, default_video_format()};
    std::string error;
    const std::optional<ConfigRecord> r = ConfigRecord::FromImage(record, &error);
    if (!r)
        return f;
    constexpr int channel = 0;
    f.controls.camera = three_bytes(zq::record::CameraControls(*r, channel));
    f.controls.processing = three_bytes(zq::record::ProcessingControls(*r, channel));
    f.controls.video_standards =
        zq::record::VideoStandards(*r, channel) & zq::record::control_block::kVideoStandardBits;

    const zq::record::Speed speed = section_for(speed_mbps);
    const zq::record::FormatHeader header = zq::record::GetFormatHeader(*r, channel, speed);
    video_format format{header.fourcc,          header.bits_per_pixel,           {},
                        header.color_primaries, header.transfer_characteristics, header.matrix_coefficients};
    const int rows = static_cast<int>(zq::record::RowsPerFrameTable(r->layout()));
    for (int row = 0; row < rows; ++row) {
        const zq::record::FrameRow f_row = zq::record::GetFrameRow(*r, channel, speed, row);
        // Empty rows are skipped, not taken as the end of the table, so a filled row behind a gap
        // still counts. Each frame offers exactly one interval.
        if (f_row.width != 0 && f_row.height != 0 && f_row.frame_interval != 0)
            format.frames.push_back({f_row.width, f_row.height, {f_row.frame_interval}});
    }
    // The default format is replaced only as a whole; if it stays, the controls read from the
    // record above are still used.
    if (format.fourcc != 0 && format.bits_per_pixel != 0 && !format.frames.empty())
        f.format = format;
    return f;
}

device_spec spec_following_record(device_spec base, const std::vector<uint8_t> &record) {
    std::string error;
    const std::optional<ConfigRecord> r = ConfigRecord::FromImage(record, &error);
    if (!r)
        return base;
    if (zq::record::VendorId(*r) != 0)
        base.vendor_id = zq::record::VendorId(*r);
    if (zq::record::ProductId(*r) != 0)
        base.product_id = zq::record::ProductId(*r);
    // The two fields are not interchangeable: bMaxPower counts 8 mA steps at SuperSpeed and 2 mA
    // steps below, so 112 means 896 mA and 100 means 200 mA.
    const uint8_t power = base.speed_mbps >= 5000 ? zq::record::MaxPowerSs(*r) : zq::record::MaxPowerHs(*r);
    if (power != 0)
        base.max_power = power;
    using zq::record::StringSlot;
    // The pairs hold pointers to base's strings, so writing through text changes the spec that is
    // returned.
    for (auto [slot, text] : {std::pair{StringSlot::kManufacturer, &base.manufacturer},
                              std::pair{StringSlot::kProduct, &base.product},
                              std::pair{StringSlot::kSerialNumber, &base.serial}}) {
        const std::string stored = zq::record::GetStringDescriptorUtf8(*r, slot);
        if (!stored.empty())
            *text = stored;
    }
    const uvc_function function = uvc_function_from_record(record, base.speed_mbps);
    for (interface_spec &itf : base.interfaces) {
        // 0x0E is the USB video class; its subclass 1 is control and 2 is streaming. Only
        // alternate 0 is examined and rewritten.
        if (itf.alternates.empty() || itf.alternates[0].interface_class != 0x0E)
            continue;
        alternate_spec &alt = itf.alternates[0];
        if (alt.interface_subclass == 0x01) {
            // The unit id must be read from the old descriptors before the next line overwrites
            // them, so the extension unit keeps its number.
            const uint8_t unit = extension_unit_id(alt.extra);
            alt.extra = video_control_class_descriptors(unit, zq312_xu_guid, function.controls);
        } else if (alt.interface_subclass == 0x02) {
            alt.extra = video_streaming_class_descriptors(function.format, video_endpoint);
        }
    }
    return base;
}

} // namespace vchip
