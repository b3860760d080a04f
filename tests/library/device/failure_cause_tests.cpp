// SPDX-License-Identifier: MIT
// A failed request names its cause: the chip gone, a time-out, a stall.  Every exported device
// function that talks to the chip reports the same cause for the same failure, as the pipes do;
// only a failure with no such cause (a bus error) gives the function's general code.
#include <string>
#include <vector>

#include "tests/library/virtual_chip_fixture.h"

namespace {

// Runs a table of exported functions against four ways a request can fail and checks the status
// each one returns. A test opens a healthy chip, then unplugs it or installs a fault that hits all
// control requests, and makes one call. What to expect comes from expected(): a vanished chip and
// a time-out have one status for all functions, while a stall and a bus error are looked up in the
// function's row. The handle must still close afterwards.
enum class cause { gone, timeout, stall, bus_error };

// One row per function. The call supplies valid arguments of its own, so that only the injected
// failure can make it fail.
struct function_case {
    const char *name;
    ZQ_STATUS (*call)(ZQ_HANDLE);
    ZQ_STATUS on_bus_error; // the function's general code
    // Kept apart from the general code because the GPIO functions give a stall another meaning.
    ZQ_STATUS on_stall;
    bool slow; // makes many requests: left out of the time-out case (1 s a request)
};

// A buffer the table's lambdas can reach without capturing it, since a lambda with a capture does
// not convert to a plain function pointer. It is sized for a configuration record, the largest
// use, and shared by the calls, so its contents mean nothing from one call to the next.
std::vector<uint8_t> &scratch() {
    static std::vector<uint8_t> bytes(ZQ_CONFIG_RECORD_SIZE, 0);
    return bytes;
}

const function_case functions[] = {
    {"GetChipConfiguration", [](ZQ_HANDLE h) { return ZQ_GetChipConfiguration(h, scratch().data()); },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"SetChipConfiguration",
     [](ZQ_HANDLE h) {
         std::vector<uint8_t> record(64, 0);
         // The first byte repeats the size of the record, 64.
         record[0] = 64;
         return ZQ_SetChipConfiguration(h, record.data());
     },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"GetFirmwareVersion",
     [](ZQ_HANDLE h) {
         uint32_t version = 0;
         return ZQ_GetFirmwareVersion(h, &version);
     },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"AccessMemoryRead", [](ZQ_HANDLE h) { return ZQ_AccessMemory(h, 0, 0x100, scratch().data(), 16); },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"AccessMemoryWrite", [](ZQ_HANDLE h) { return ZQ_AccessMemory(h, 1, 0x100, scratch().data(), 16); },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"GetChipCRC",
     [](ZQ_HANDLE h) {
         // The CRC is read under a semaphore: at least one semaphore read, two register reads and
         // a release, hence the slow mark.
         uint16_t crc = 0;
         return ZQ_GetChipCRC(h, &crc);
     },
     ZQ_IO_FAILED, ZQ_STALLED, true},
    {"ControlTransfer",
     [](ZQ_HANDLE h) {
         const ZQ_CONTROL_SETUP setup{0xC0, 1, 0, 0, 44};
         return ZQ_ControlTransfer(h, setup, scratch().data(), 44, nullptr);
     },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"GetDescriptor", [](ZQ_HANDLE h) { return ZQ_GetDescriptor(h, 1, 0, scratch().data(), 18, nullptr); },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"GetInterfaceDescriptor",
     [](ZQ_HANDLE h) {
         ZQ_INTERFACE_DESCRIPTOR d{};
         return ZQ_GetInterfaceDescriptor(h, 2, &d);
     },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"GetStringDescriptor",
     [](ZQ_HANDLE h) {
         ZQ_STRING_DESCRIPTOR d{};
         return ZQ_GetStringDescriptor(h, 3, &d);
     },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"GetPipeInformation",
     [](ZQ_HANDLE h) {
         ZQ_PIPE_INFO info{};
         return ZQ_GetPipeInformation(h, 0, 0, &info);
     },
     ZQ_IO_FAILED, ZQ_STALLED, false},
    {"EnterDFUMode", [](ZQ_HANDLE h) { return ZQ_EnterDFUMode(h); }, ZQ_IO_FAILED, ZQ_STALLED, false},
    // A GPIO request the chip refuses (stalls) is one it does not support.
    {"EnableGPIO", [](ZQ_HANDLE h) { return ZQ_EnableGPIO(h, 1, 1); }, ZQ_UNSUPPORTED, ZQ_UNSUPPORTED, false},
    {"WriteGPIO", [](ZQ_HANDLE h) { return ZQ_WriteGPIO(h, 1, 1); }, ZQ_UNSUPPORTED, ZQ_UNSUPPORTED, false},
    {"SetGPIOPull", [](ZQ_HANDLE h) { return ZQ_SetGPIOPull(h, 1, 1); }, ZQ_UNSUPPORTED, ZQ_UNSUPPORTED,
     false},
    {"ReadGPIO",
     [](ZQ_HANDLE h) {
         // The GPIO rows carry ZQ_UNSUPPORTED twice, so a stall and a bus error look alike to the
         // caller; a vanished chip and a time-out are still told apart.
         uint32_t levels = 0;
         return ZQ_ReadGPIO(h, &levels);
     },
     ZQ_UNSUPPORTED, ZQ_UNSUPPORTED, false},
};

struct cause_case {
    const char *name;
    cause kind;
};

const cause_case causes[] = {{"ChipGone", cause::gone},
                             {"TimeOut", cause::timeout},
                             {"Stall", cause::stall},
                             {"BusError", cause::bus_error}};

// Without this GoogleTest would print the raw bytes of the row, function addresses included.
void PrintTo(const function_case &f, std::ostream *out) {
    *out << f.name;
}
void PrintTo(const cause_case &c, std::ostream *out) {
    *out << c.name;
}

// The switch has no default label, so a compiler can warn when a new cause is added without a
// status. A bus error leaves the switch and takes the general code.
ZQ_STATUS expected(const function_case &f, cause kind) {
    switch (kind) {
    case cause::gone:
        return ZQ_DEVICE_GONE;
    case cause::timeout:
        return ZQ_TIMED_OUT;
    case cause::stall:
        return f.on_stall;
    case cause::bus_error:
        break;
    }
    return f.on_bus_error;
}

class FailureCause : public zqtest::VirtualChipTest,
                     public ::testing::WithParamInterface<std::tuple<function_case, cause_case>> {};

TEST_P(FailureCause, IsNamedByTheStatus) {
    const auto &[f, c] = GetParam();
    // Skipped before the chip is plugged, so nothing has to be undone.
    if (c.kind == cause::timeout && f.slow)
        GTEST_SKIP() << "many requests of 1 s each";
    auto chip = plug_chip(1);
    ZQ_HANDLE handle = open_index(0);
    ASSERT_NE(handle, nullptr);
    // Matches without looking at the packet, so a function that sends several requests fails at
    // its first. The faults are installed after the open, which therefore runs undisturbed.
    const auto every_request = [](const vchip::setup_packet &) { return true; };
    switch (c.kind) {
    case cause::gone:
        // The call follows the unplug without a wait. ZQ_GetVIDPID is not in the table: it needs
        // the device record and answers ZQ_BAD_HANDLE once that is gone.
        bus->unplug(chip);
        break;
    case cause::timeout:
        chip->add_control_fault({every_request, vchip::fault::timeout, 0, -1});
        break;
    case cause::stall:
        chip->add_control_fault({every_request, vchip::fault::stall, 0, -1});
        break;
    case cause::bus_error:
        chip->add_control_fault({every_request, vchip::fault::io_error, 0, -1});
        break;
    }
    EXPECT_EQ(f.call(handle), expected(f, c.kind));
    // The fault is still in place, or the chip still absent, so closing must not depend on the
    // chip answering.
    EXPECT_EQ(ZQ_Close(handle), ZQ_SUCCESS);
}

// 16 functions with 4 causes give 64 tests, one of them skipped.
INSTANTIATE_TEST_SUITE_P(Exports, FailureCause,
                         ::testing::Combine(::testing::ValuesIn(functions), ::testing::ValuesIn(causes)),
                         [](const auto &tested) {
                             // Builds names such as GetChipCRC_TimeOut; they must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(std::get<0>(tested.param).name) + "_" +
                                    std::get<1>(tested.param).name;
                         });

} // namespace
