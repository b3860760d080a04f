// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdlib>

#include "tests/library/virtual_chip_fixture.h"

namespace zqtest {
namespace {

vchip::virtual_bus *the_bus = nullptr;
pid_t bus_owner = 0;

// Only the process that made the bus takes it down: a child made by fork() that exits must not
// remove the testbed its parent still serves.
void destroy_bus() {
    if (getpid() != bus_owner)
        return;
    delete the_bus;
    the_bus = nullptr;
}

// Registered before any static object of the library is constructed, so it runs after the
// library's session has been destroyed at exit.
__attribute__((constructor(101))) void register_bus_cleanup() {
    std::atexit(destroy_bus);
}

} // namespace

vchip::virtual_bus &process_bus() {
    if (the_bus == nullptr) {
        the_bus = new vchip::virtual_bus();
        bus_owner = getpid();
    }
    return *the_bus;
}

} // namespace zqtest
