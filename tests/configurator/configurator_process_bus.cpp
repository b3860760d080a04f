// SPDX-License-Identifier: MIT
// The process's virtual bus for configurator tests; it outlives the library's session, which is
// destroyed when the library is unloaded at exit and may still close handles on its devices.
#include <cstdlib>

#include "tests/library/virtual_chip_fixture.h"

namespace zqtest {
namespace {

vchip::virtual_bus *the_bus = nullptr;

void destroy_bus() {
    delete the_bus;
    the_bus = nullptr;
}

__attribute__((constructor(101))) void register_bus_cleanup() {
    std::atexit(destroy_bus);
}

} // namespace

vchip::virtual_bus &process_bus() {
    if (the_bus == nullptr)
        the_bus = new vchip::virtual_bus();
    return *the_bus;
}

} // namespace zqtest
