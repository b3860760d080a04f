// SPDX-License-Identifier: MIT
// A virtual bus in the test process, behind a C interface that the Python tests load with
// ctypes: plug and unplug chips and make a chip send a notification while the zq312 library
// in the same process watches. Load it (which creates the bus) before the library's first call,
// under umockdev's preload.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/demo_record.h"
#include "testing/virtual_bus.h"

#define ZQTEST_API extern "C" __attribute__((visibility("default")))

namespace {

struct bus_state {
    vchip::virtual_bus bus;
    std::mutex lock;
    std::map<int, std::shared_ptr<vchip::virtual_chip>> chips; // by root port
};

bus_state *the_bus = nullptr;

void destroy_bus() {
    delete the_bus;
    the_bus = nullptr;
}

// Runs when the test process loads this library, which it does before it loads zq312: the bus
// exists before libusb starts, and exit destroys it only after the library's session (whose
// destructor was registered later) is gone.
__attribute__((constructor)) void create_bus() {
    the_bus = new bus_state();
    std::atexit(destroy_bus);
}

std::shared_ptr<vchip::virtual_chip> chip_at(int port) {
    std::lock_guard<std::mutex> hold(the_bus->lock);
    auto it = the_bus->chips.find(port);
    return it == the_bus->chips.end() ? nullptr : it->second;
}

} // namespace

// Plugs a ZQ312 into root port `port` (1 to 15) with address port + 1 and the given serial.
// 0 when done, -1 when the port is taken or out of range.
ZQTEST_API int zqtest_plug(int port, const char *serial) {
    if (the_bus == nullptr || port < 1 || port > 15 || serial == nullptr)
        return -1;
    {
        std::lock_guard<std::mutex> hold(the_bus->lock);
        if (the_bus->chips.count(port))
            return -1;
    }
    vchip::device_spec spec = vchip::zq312_spec();
    spec.ports = {static_cast<uint8_t>(port)};
    spec.address = port + 1;
    spec.serial = serial;
    vchip::plug_options options;
    options.prepare = [spec](vchip::virtual_chip &chip) { chip.set_record(vchip::demo_record(spec, 4064)); };
    auto chip = the_bus->bus.plug(spec, options);
    std::lock_guard<std::mutex> hold(the_bus->lock);
    the_bus->chips[port] = chip;
    return 0;
}

// Takes the chip on `port` off the bus. 0 when done, -1 when there is none.
ZQTEST_API int zqtest_unplug(int port) {
    auto chip = chip_at(port);
    if (!chip)
        return -1;
    the_bus->bus.unplug(chip);
    std::lock_guard<std::mutex> hold(the_bus->lock);
    the_bus->chips.erase(port);
    return 0;
}

// The chip on `port` sends `length` bytes on its interrupt endpoint. 0 when done.
ZQTEST_API int zqtest_notify(int port, const uint8_t *bytes, size_t length) {
    auto chip = chip_at(port);
    if (!chip)
        return -1;
    chip->notify(std::vector<uint8_t>(bytes, bytes + length));
    return 0;
}

// Sets the level that pins read as inputs (bit p is pin p). 0 when done.
ZQTEST_API int zqtest_set_external_levels(int port, uint8_t levels) {
    auto chip = chip_at(port);
    if (!chip)
        return -1;
    chip->set_external_levels(levels);
    return 0;
}

// The chip's GPIO state: directions and levels one bit a pin, pulls two bits a pin. 0 when done.
ZQTEST_API int zqtest_gpio_state(int port, uint8_t *directions, uint8_t *levels, uint8_t *pulls) {
    auto chip = chip_at(port);
    if (!chip || directions == nullptr || levels == nullptr || pulls == nullptr)
        return -1;
    *directions = chip->gpio_directions();
    *levels = chip->gpio_levels();
    *pulls = chip->gpio_pulls();
    return 0;
}
