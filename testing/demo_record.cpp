// SPDX-License-Identifier: MIT
#include "testing/demo_record.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config_record/config_record.h"

namespace vchip {

// Builds a filled-in configuration record image from a chip's descriptors and fixed sample
// settings. It starts from a blank record of the requested length, lets the setters write ids,
// strings, format tables, controls and endpoint allocation into that one object, and finally hands
// out its bytes. The ids and the first three strings come from the spec; the other settings do not
// depend on it.
std::vector<uint8_t> demo_record(const device_spec &spec, uint16_t record_length) {
    using namespace zq::record;
    ConfigRecord r = ConfigRecord::Blank(record_length);
    SetVendorId(r, spec.vendor_id);
    SetProductId(r, spec.product_id);
    SetMaxPowerHs(r, 100);
    SetMaxPowerSs(r, 112);
    std::array<uint8_t, general::kRevisionSize> revision{};
    const char text[] = "1.4.2-zq312";
    // Copies the 11 characters without the terminating null; the array starts zeroed, so the bytes
    // behind them stay 0. A longer text must still fit in kRevisionSize.
    std::memcpy(revision.data(), text, sizeof text - 1);
    SetRevisionBytes(r, revision);
    std::string error;
    PutStringDescriptorUtf8(r, StringSlot::kManufacturer, spec.manufacturer, &error);
    PutStringDescriptorUtf8(r, StringSlot::kProduct, spec.product, &error);
    PutStringDescriptorUtf8(r, StringSlot::kSerialNumber, spec.serial, &error);
    PutStringDescriptorUtf8(r, StringSlot::kChannel1Name, "Video Channel 1", &error);
    // Channel 1 streams YUY2: three sizes at SuperSpeed, two at high speed, one at full speed.
    const FormatHeader yuy2{MakeFourcc('Y', 'U', 'Y', '2'), 16, 1, 1, 4};
    // Frame intervals count units of 100 ns, so 333333 is 30 frames a second and 1000000 is 10. At
    // 16 bits a pixel, 1280x720 at 10 frames and 640x480 at 30 both need about 147 Mbit/s, within
    // high speed's 480.
    const std::vector<std::pair<Speed, std::vector<FrameRow>>> sections{
        {Speed::kSuper,
         {{1920, 1080, 148500000, 333333}, {1280, 720, 74250000, 166666}, {640, 480, 25175000, 166666}}},
        {Speed::kHigh, {{1280, 720, 74250000, 1000000}, {640, 480, 25175000, 333333}}},
        {Speed::kFull, {{160, 120, 6000000, 2000000}}}};
    for (const auto &[speed, rows] : sections) {
        SetFormatHeader(r, 0, speed, yuy2);
        for (size_t row = 0; row < rows.size(); ++row)
            SetFrameRow(r, 0, speed, static_cast<int>(row), rows[row]);
    }
    // The controls of a plain webcam, readable and writable, with their ranges: auto-exposure
    // mode and exposure time; brightness, contrast, saturation, sharpness and the white balance
    // temperature with its automatic mode.
    ControlFlags flags;
    for (CameraControl c : {CameraControl::kAutoExposureMode, CameraControl::kExposureTimeAbsolute})
        flags[c] = {true, true};
    for (ProcessingControl c : {ProcessingControl::kBrightness, ProcessingControl::kContrast,
                                ProcessingControl::kSaturation, ProcessingControl::kSharpness,
                                ProcessingControl::kWbTemperature, ProcessingControl::kWbTemperatureAuto})
        flags[c] = {true, true};
    StoreControlFlags(r, 0, flags);
    SetRange(r, 0, ranges::kExposureAbs, {156, 1, 3, 2047});
    SetRange(r, 0, ranges::kBrightness, {0, 1, -64, 64});
    SetRange(r, 0, ranges::kContrast, {32, 1, 0, 95});
    SetRange(r, 0, ranges::kSaturation, {64, 1, 0, 128});
    SetRange(r, 0, ranges::kSharpness, {3, 1, 0, 7});
    SetRange(r, 0, ranges::kWbTemperature, {4600, 10, 2800, 6500});
    SetPowerLineFrequency(r, 0, PowerLineFrequency::k50Hz);
    const Allocation allocation = ProposedAllocation(1);
    // The fifo list alone bounds the loop, so the burst list must have at least as many entries.
    for (size_t i = 0; i < allocation.fifo.size(); ++i) {
        SetFifoAlloc(r, static_cast<int>(i), allocation.fifo[i]);
        SetBurstAlloc(r, static_cast<int>(i), allocation.burst[i]);
    }
    const auto image = r.Image();
    // The caller gets its own copy of the bytes, because the record is local and ends with this
    // call.
    return std::vector<uint8_t>(image.begin(), image.end());
}

} // namespace vchip
