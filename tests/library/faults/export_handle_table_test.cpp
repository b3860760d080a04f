// SPDX-License-Identifier: MIT
// Every exported function called with handles that are not open (null, closed, a pointer to
// some other object) and, on an open handle, with null pointers.  None may crash, touch the
// object behind the value (the sanitizer runs report a use of the closed handle) or report
// success; a closed or foreign handle must be treated exactly like a null one.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/library/pipes/fifo_channel_fixture.h"

namespace zqtest {
namespace {

using call = int64_t (*)(ZQ_HANDLE handle, void *p);

// Each row adapts one export to the common `call` signature with a captureless lambda that fixes
// the remaining arguments. The two tests below walk the table and pick rows by flag:
// `takes_handle` selects a row for the bad-handle test and `has_pointer` for the null-pointer
// test, so a row with both set runs in both. ZQ_GetStatusName and ZQ_GetStatusText set neither, so
// neither loop calls them.
struct export_entry {
    const char *name;
    bool takes_handle;
    bool has_pointer;     // the call passes `p` for at least one pointer argument
    // Waives only the check that the result is not ZQ_SUCCESS. The bad-handle test still requires
    // the closed and foreign handles to give the same result as null.
    bool success_allowed; // success is right: the handle is ignored, or null pointers are meaningful
    // The result is widened to int64_t so that every row can be compared in the same way; exports
    // that return something other than a status are mapped to one inside their lambda.
    call run;
};

// A null `p` stays null through the cast, which the null-pointer test depends on.
auto u32(void *p) {
    return static_cast<uint32_t *>(p);
}
// A standard USB GET_DESCRIPTOR request: 0x80 is device-to-host, 6 is the request, 0x0100 asks for
// descriptor type 1 (device) at index 0, and 18 is that descriptor's length. The
// ZQ_ControlTransfer row passes 18 as its buffer length too, so the two sizes must change
// together.
ZQ_CONTROL_SETUP read_setup() {
    return ZQ_CONTROL_SETUP{0x80, 6, 0x0100, 0, 18};
}
// The hotplug call answers 1 when it succeeds, not ZQ_SUCCESS. Mapping 1 to ZQ_SUCCESS and any
// other value, such as 0 or -1, to ZQ_BAD_ARGUMENT lets the row share the common check.
int64_t hotplug_result(int32_t r) {
    return r == 1 ? ZQ_SUCCESS : ZQ_BAD_ARGUMENT;
}
void ignore_notification(void *, uint32_t, void *) {}

// Every function of the public header, in its order.
const export_entry exports[] = {
    {"ZQ_Create", false, true, false,
     [](ZQ_HANDLE, void *p) -> int64_t {
         // The row does not take a handle, so only the null-pointer test runs it and `p` is null:
         // there is nowhere to store a new handle.
         return ZQ_Create(nullptr, ZQ_MATCH_INDEX, static_cast<ZQ_HANDLE *>(p));
     }},
    {"ZQ_Close", true, false, false, [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_Close(h); }},
    {"ZQ_GetLibraryVersion", false, true, false,
     [](ZQ_HANDLE, void *p) -> int64_t { return ZQ_GetLibraryVersion(u32(p)); }},
    {"ZQ_GetDriverVersion", true, true, true,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_GetDriverVersion(h, u32(p)); }},
    {"ZQ_IsDevicePath", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_IsDevicePath(h, static_cast<const char *>(p)); }},
    {"ZQ_ListDevices", false, true, false,
     [](ZQ_HANDLE, void *p) -> int64_t { return ZQ_ListDevices(p, p, ZQ_LIST_COUNT); }},
    {"ZQ_CreateDeviceInfoList", false, true, false,
     [](ZQ_HANDLE, void *p) -> int64_t { return ZQ_CreateDeviceInfoList(u32(p)); }},
    {"ZQ_GetDeviceInfoList", false, true, false,
     [](ZQ_HANDLE, void *p) -> int64_t {
         return ZQ_GetDeviceInfoList(static_cast<ZQ_DEVICE_INFO *>(p), u32(p));
     }},
    // Every output of the detail query is optional.
    {"ZQ_GetDeviceInfoDetail", false, true, true,
     [](ZQ_HANDLE, void *p) -> int64_t {
         // One `p` stands for all seven outputs. They never overwrite each other, because this row
         // runs only with `p` null.
         return ZQ_GetDeviceInfoDetail(0, u32(p), u32(p), u32(p), u32(p), p, p, static_cast<ZQ_HANDLE *>(p));
     }},
    {"ZQ_SetHotplugCallback", false, true, false,
     [](ZQ_HANDLE, void *p) -> int64_t {
         // Only null ever goes through this cast, since the row is skipped by the test that passes
         // `scratch`; a data address is never registered as a callback.
         return hotplug_result(ZQ_SetHotplugCallback(reinterpret_cast<ZQ_HOTPLUG_CALLBACK>(p), nullptr, 0));
     }},
    {"ZQ_SetDebug", false, true, true,
     [](ZQ_HANDLE, void *) -> int64_t {
         // This export returns a pointer, so a null result is what counts as success here.
         return ZQ_SetDebug(nullptr, 0) == nullptr ? ZQ_SUCCESS : ZQ_INTERNAL_FAILURE;
     }},
    {"ZQ_GetChipConfiguration", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_GetChipConfiguration(h, p); }},
    {"ZQ_SetChipConfiguration", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_SetChipConfiguration(h, p); }},
    {"ZQ_GetFirmwareVersion", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_GetFirmwareVersion(h, u32(p)); }},
    // A null callback clears the callback: success on an open handle.
    {"ZQ_SetNotificationCallback", true, true, true,
     [](ZQ_HANDLE h, void *p) -> int64_t {
         // With `scratch` the row passes a real callback, so the handle is the only bad argument;
         // with null it takes the clearing path instead.
         return ZQ_SetNotificationCallback(h, p != nullptr ? &ignore_notification : nullptr, p);
     }},
    {"ZQ_ClearNotificationCallback", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t {
         ZQ_ClearNotificationCallback(h);
         return ZQ_BAD_HANDLE; // returns nothing; only must not touch the value
     }},
    {"ZQ_AccessMemory", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_AccessMemory(h, 0, 0x100, p, 16); }},
    {"ZQ_GetChipCRC", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_GetChipCRC(h, static_cast<uint16_t *>(p)); }},
    {"ZQ_ControlTransfer", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_ControlTransfer(h, read_setup(), p, 18, u32(p)); }},
    {"ZQ_GetDescriptor", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_GetDescriptor(h, 1, 0, p, 18, u32(p)); }},
    {"ZQ_GetDeviceDescriptor", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t {
         return ZQ_GetDeviceDescriptor(h, static_cast<ZQ_DEVICE_DESCRIPTOR *>(p));
     }},
    {"ZQ_GetConfigurationDescriptor", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t {
         return ZQ_GetConfigurationDescriptor(h, static_cast<ZQ_CONFIGURATION_DESCRIPTOR *>(p));
     }},
    {"ZQ_GetInterfaceDescriptor", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t {
         return ZQ_GetInterfaceDescriptor(h, 0, static_cast<ZQ_INTERFACE_DESCRIPTOR *>(p));
     }},
    {"ZQ_GetStringDescriptor", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t {
         return ZQ_GetStringDescriptor(h, 1, static_cast<ZQ_STRING_DESCRIPTOR *>(p));
     }},
    {"ZQ_GetVIDPID", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t {
         // Both outputs share one address, which is enough because the tests look at the status
         // and not at the IDs.
         return ZQ_GetVIDPID(h, static_cast<uint16_t *>(p), static_cast<uint16_t *>(p));
     }},
    {"ZQ_ResetDevicePort", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_ResetDevicePort(h); }},
    {"ZQ_EnterDFUMode", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_EnterDFUMode(h); }},
    {"ZQ_EnableGPIO", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_EnableGPIO(h, 1, 1); }},
    {"ZQ_WriteGPIO", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_WriteGPIO(h, 1, 1); }},
    {"ZQ_ReadGPIO", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_ReadGPIO(h, u32(p)); }},
    {"ZQ_SetGPIOPull", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_SetGPIOPull(h, 1, 1); }},
    {"ZQ_CycleDevicePort", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_CycleDevicePort(h); }},
    {"ZQ_GetGPIO", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_GetGPIO(h, 1, 2, 3, 4); }},
    {"ZQ_SetGPIO", true, false, false, [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_SetGPIO(h, 1, 2); }},
    {"ZQ_ReadPipe", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_ReadPipe(h, fifo_in, p, 16, u32(p), nullptr); }},
    {"ZQ_ReadPipeEx", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_ReadPipeEx(h, fifo_channel, p, 16, u32(p), 10); }},
    {"ZQ_WritePipe", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_WritePipe(h, fifo_out, p, 16, u32(p), nullptr); }},
    {"ZQ_WritePipeEx", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_WritePipeEx(h, fifo_channel, p, 16, u32(p), 10); }},
    {"ZQ_SetPipeTimeout", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_SetPipeTimeout(h, fifo_in, 10); }},
    {"ZQ_FlushPipe", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_FlushPipe(h, fifo_in); }},
    {"ZQ_GetReadQueueStatus", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_GetReadQueueStatus(h, fifo_channel, u32(p)); }},
    {"ZQ_GetWriteQueueStatus", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_GetWriteQueueStatus(h, fifo_channel, u32(p)); }},
    {"ZQ_GetUnsentBuffer", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_GetUnsentBuffer(h, fifo_channel, p, u32(p)); }},
    {"ZQ_GetPipeInformation", true, true, false,
     [](ZQ_HANDLE h,
        void *p) -> int64_t { return ZQ_GetPipeInformation(h, 0, 0, static_cast<ZQ_PIPE_INFO *>(p)); }},
    {"ZQ_SetTransferParams", false, true, false,
     [](ZQ_HANDLE,
        void *p) -> int64_t { return ZQ_SetTransferParams(static_cast<const ZQ_TRANSFER_PARAMS *>(p), 0); }},
    {"ZQ_DumpStatus", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_DumpStatus(h, fifo_channel, 0); }},
    {"ZQ_InitializeOverlapped", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_InitializeOverlapped(h, p); }},
    {"ZQ_ReleaseOverlapped", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_ReleaseOverlapped(h, p); }},
    {"ZQ_GetOverlappedResult", true, true, false,
     [](ZQ_HANDLE h, void *p) -> int64_t { return ZQ_GetOverlappedResult(h, p, u32(p), 0); }},
    {"ZQ_SetStreamPipe", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_SetStreamPipe(h, 0, 0, fifo_in, 512); }},
    {"ZQ_ClearStreamPipe", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_ClearStreamPipe(h, 0, 0, fifo_in); }},
    {"ZQ_AbortPipe", true, false, false,
     [](ZQ_HANDLE h, void *) -> int64_t { return ZQ_AbortPipe(h, fifo_in); }},
    // Names and texts exist for every value; the status here is whether one came back.
    {"ZQ_GetStatusName", false, false, true,
     [](ZQ_HANDLE, void *)
         -> int64_t { return ZQ_GetStatusName(ZQ_TIMED_OUT) != nullptr ? ZQ_SUCCESS : ZQ_INTERNAL_FAILURE; }},
    {"ZQ_GetStatusText", false, false, true,
     [](ZQ_HANDLE, void *)
         -> int64_t { return ZQ_GetStatusText(ZQ_TIMED_OUT) != nullptr ? ZQ_SUCCESS : ZQ_INTERNAL_FAILURE; }},
};

// Dividing the array's size by one row's size gives the row count at compile time. Adding or
// removing a row without updating 54 stops the build.
static_assert(sizeof exports / sizeof exports[0] == 54, "one row for every exported function");

// Adds to the pipe fixture one 65536-byte buffer that the bad-handle test hands to each row as
// `p`, so that a refusal there is not caused by a null pointer.
class ExportHandleTable : public FifoChannelTest {
protected:
    // Large enough for any record of the header, zeroed: a well-formed place for every output.
    std::vector<uint8_t> scratch = std::vector<uint8_t>(64 * 1024, 0);
};

TEST_F(ExportHandleTable, ClosedAndForeignHandlesAreRefusedLikeANullHandle) {
    open_fifo(fifo_params(512));
    // Keeps a value the library really handed out, because the member is cleared after the close.
    ZQ_HANDLE stale = handle;
    // Must succeed before going on: if the handle were still open, the rows below would act on a
    // live device.
    ASSERT_EQ(ZQ_Close(stale), ZQ_SUCCESS);
    handle = nullptr;
    // Another object of the process, filled with random bytes.
    std::vector<uint8_t> object(4096);
    // The fixed seed produces the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(312);
    for (auto &b : object)
        b = static_cast<uint8_t>(random());
    const std::vector<uint8_t> object_before = object;
    // The value points at live, writable memory, so a stray write through it need not crash;
    // comparing with the copy afterwards is what reveals it.
    ZQ_HANDLE foreign = object.data();

    for (const export_entry &e : exports) {
        // Rows that ignore the handle would give no information here, and with a usable `scratch`
        // some would do real work, such as ZQ_Create opening the chip.
        if (!e.takes_handle)
            continue;
        SCOPED_TRACE(e.name);
        // Clears what an earlier row may have written, so that it does not become input to this
        // one.
        std::fill(scratch.begin(), scratch.end(), 0);
        // The null handle sets the baseline. No particular status is written into the table, so a
        // row may refuse with whichever code its function uses.
        const int64_t for_null = e.run(nullptr, scratch.data());
        const int64_t for_stale = e.run(stale, scratch.data());
        const int64_t for_foreign = e.run(foreign, scratch.data());
        EXPECT_EQ(for_stale, for_null);
        EXPECT_EQ(for_foreign, for_null);
        if (!e.success_allowed) {
            // Checking the null result is enough, since the two expectations above tie the other
            // results to it.
            EXPECT_NE(for_null, static_cast<int64_t>(ZQ_SUCCESS));
        }
    }
    // Compared once after the loop, so a mismatch means some row wrote to the object without
    // telling which.
    EXPECT_EQ(object, object_before);
    // The chip saw nothing addressed to the closed handle.
    EXPECT_TRUE(chip->received(fifo_out).empty());
}

TEST_F(ExportHandleTable, NullPointersAreRefusedOnAnOpenHandle) {
    open_fifo(fifo_params(512));
    for (const export_entry &e : exports) {
        // This skip also keeps the handle usable: ZQ_Close, ZQ_ResetDevicePort, ZQ_EnterDFUMode
        // and ZQ_CycleDevicePort take no pointer and would really act on the open device, spoiling
        // the rows after them.
        if (!e.has_pointer)
            continue;
        SCOPED_TRACE(e.name);
        // A row that uses `p` for several arguments passes null for all of them at once;
        // ZQ_ReadPipe, for example, gets neither a buffer nor a count.
        const int64_t result = e.run(handle, nullptr);
        // Where success is allowed, the call only has to return without crashing.
        if (!e.success_allowed) {
            EXPECT_NE(result, static_cast<int64_t>(ZQ_SUCCESS));
        }
    }
    // The handle is still fine afterwards.
    uint16_t vid = 0, pid = 0;
    // Only the status matters here; the IDs read are not compared.
    EXPECT_EQ(ZQ_GetVIDPID(handle, &vid, &pid), ZQ_SUCCESS);
}

} // namespace
} // namespace zqtest
