#include "testing/demo_record.h"

#include <array>
#include <cstring>
#include <string>

#include "config_record/config_record.h"

namespace vchip {

std::vector<uint8_t> demo_record(const device_spec &spec, uint16_t record_length) {
    using namespace zq::record;
    ConfigRecord r = ConfigRecord::Blank(record_length);
    SetVendorId(r, spec.vendor_id);
    SetProductId(r, spec.product_id);
    SetMaxPowerHs(r, 100);
    SetMaxPowerSs(r, 112);
    std::array<uint8_t, general::kRevisionSize> revision{};
    const char text[] = "1.4.2-zq312";
    std::memcpy(revision.data(), text, sizeof text - 1);
    SetRevisionBytes(r, revision);
    std::string error;
    PutStringDescriptorUtf8(r, StringSlot::kManufacturer, spec.manufacturer, &error);
    PutStringDescriptorUtf8(r, StringSlot::kProduct, spec.product, &error);
    PutStringDescriptorUtf8(r, StringSlot::kSerialNumber, spec.serial, &error);
    PutStringDescriptorUtf8(r, StringSlot::kChannel1Name, "Video Channel 1", &error);
    const Allocation allocation = ProposedAllocation(1);
    for (size_t i = 0; i < allocation.fifo.size(); ++i) {
        SetFifoAlloc(r, static_cast<int>(i), allocation.fifo[i]);
        SetBurstAlloc(r, static_cast<int>(i), allocation.burst[i]);
    }
    const auto image = r.Image();
    return std::vector<uint8_t>(image.begin(), image.end());
}

} // namespace vchip
