// SPDX-License-Identifier: MIT
// Device recognition and the vendor interface search on arbitrary configuration descriptors,
// served through sysfs by the virtual bus and parsed by the real libusb.
//
// Input: byte 0 picks the device descriptor's fields recognition reads (bit 0: bcdDevice is
// the chip's 0x0001, else 0x0002; bit 1: bDeviceClass is the chip's 0xEF, else 0; bit 2 and
// bit 3 set: bDeviceSubClass and bDeviceProtocol are 0 instead of the chip's), the rest is
// the configuration descriptor set as the device would report it.  A structure-aware mutator works on whole
// descriptors (descriptor_mutator.h); the seeds in fuzz/corpus/device_descriptors are
// descriptor sets of real shapes (UVC cameras, composite devices, hubs, the chip).
//
// One virtual device stays plugged; each input rewrites its sysfs descriptors, which a new
// libusb context reads when it enumerates.
#include <libusb.h>
#include <umockdev.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/descriptors/descriptor_mutator.h"
#include "library/base/recognition.h"
#include "testing/virtual_bus.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

namespace {

struct served_device {
    vchip::virtual_bus bus;
    vchip::device_spec spec = vchip::zq312_spec();
    std::string syspath = vchip::virtual_bus::syspath_of(spec);
    served_device() { bus.plug(spec); }

    void serve(uint8_t selector, const uint8_t *config, size_t size) {
        vchip::device_spec shown = spec;
        shown.bcd_device = (selector & 1) ? 0x0001 : 0x0002;
        shown.device_class = (selector & 2) ? 0xEF : 0x00;
        if (selector & 4)
            shown.device_subclass = 0x00;
        if (selector & 8)
            shown.device_protocol = 0x00;
        std::vector<uint8_t> blob = vchip::device_descriptor(shown);
        blob.insert(blob.end(), config, config + size);
        umockdev_testbed_set_attribute_binary(bus.testbed(), syspath.c_str(), "descriptors", blob.data(),
                                              static_cast<gssize>(blob.size()));
    }
};

// Lives until the process ends (libFuzzer ends it with exit()); its testbed directory is
// removed then.
served_device &device() {
    static served_device *d = [] {
        auto *made = new served_device();
        static const std::string dir = made->bus.root_dir();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return made;
    }();
    return *d;
}

// What the search answered must hold of the configuration: the named interface is the vendor
// interface and only single-setting video interfaces come before it.
void check_answer(const libusb_config_descriptor *config, uint8_t v) {
    if (v == zq::no_vendor_interface)
        return;
    if (v >= config->bNumInterfaces)
        __builtin_trap();
    for (uint8_t i = 0; i <= v; ++i) {
        const libusb_interface &itf = config->interface[i];
        if (itf.num_altsetting != 1)
            __builtin_trap();
        const libusb_interface_descriptor &alt = itf.altsetting[0];
        const bool vendor = alt.bInterfaceClass == 0xFF && alt.bInterfaceSubClass == 0x06 &&
                            alt.bInterfaceProtocol == 0x02 && alt.bNumEndpoints == 3;
        if (i == v ? !vendor : alt.bInterfaceClass != 0x0E)
            __builtin_trap();
    }
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size, unsigned int seed) {
    return zqfuzz::mutate(data, size, max_size, seed, &LLVMFuzzerMutate);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    device().serve(data[0], data + 1, size - 1);
    libusb_context *ctx = nullptr;
    if (libusb_init(&ctx) != 0)
        return 0;
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    for (ssize_t i = 0; i < n; ++i) {
        const bool recognised = zq::is_zq312_device(list[i]);
        libusb_device_descriptor desc{};
        libusb_config_descriptor *config = nullptr;
        if (libusb_get_device_descriptor(list[i], &desc) == 0 &&
            libusb_get_active_config_descriptor(list[i], &config) == 0) {
            const uint8_t v = zq::find_vendor_interface(desc, config);
            check_answer(config, v);
            if (recognised != (v != zq::no_vendor_interface))
                __builtin_trap(); // the predicate and the search must agree
            libusb_free_config_descriptor(config);
        }
    }
    if (n >= 0)
        libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    return 0;
}
