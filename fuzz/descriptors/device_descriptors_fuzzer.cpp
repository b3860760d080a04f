// Device recognition and the vendor interface search on arbitrary configuration descriptors,
// served through sysfs by the virtual bus and parsed by the real libusb.
//
// Input: byte 0 picks the device descriptor's class codes and revision (chip-like or not), the
// rest is the configuration descriptor as the device would report it.
#include <libusb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/session/recognition.h"
#include "testing/virtual_bus.h"

namespace {

vchip::virtual_bus &bus() {
    static vchip::virtual_bus *b = new vchip::virtual_bus();
    return *b;
}

// A device spec whose configuration descriptor is replaced by raw bytes.
class raw_descriptor_device {
public:
    static void plug(uint8_t selector, const uint8_t *config, size_t size) {
        vchip::device_spec spec = vchip::zq312_spec();
        spec.bcd_device = (selector & 1) ? 0x0001 : 0x0002;
        spec.device_class = (selector & 2) ? 0xEF : 0x00;
        spec.raw_configuration.assign(config, config + size);
        bus().plug(spec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    raw_descriptor_device::plug(static_cast<uint8_t>(data[0] | 2), data + 1, size - 1);
    libusb_context *ctx = nullptr;
    if (libusb_init(&ctx) != 0)
        return 0;
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    for (ssize_t i = 0; i < n; ++i) {
        (void)zq::is_zq312_device(list[i]);
        libusb_device_descriptor desc{};
        libusb_config_descriptor *config = nullptr;
        if (libusb_get_device_descriptor(list[i], &desc) == 0 &&
            libusb_get_active_config_descriptor(list[i], &config) == 0) {
            const uint8_t v = zq::find_vendor_interface(desc, config);
            if (v != zq::no_vendor_interface && v >= config->bNumInterfaces)
                __builtin_trap(); // the position must name an interface of the configuration
            libusb_free_config_descriptor(config);
        }
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    return 0;
}
