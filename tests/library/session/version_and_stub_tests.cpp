// SPDX-License-Identifier: MIT
// Version queries and the functions that exist but do nothing.
#include <libusb.h>

#include "tests/library/virtual_chip_fixture.h"

namespace {

TEST(Versions, LibraryVersionIsTheRunningLibusbsWithoutASession) {
    uint32_t version = 0;
    ASSERT_EQ(ZQ_GetLibraryVersion(&version), ZQ_SUCCESS);
    const libusb_version *v = libusb_get_version();
    // Packs major into bits 31-24, minor into 23-16 and micro into the low 16. The casts come
    // before the shifts because the 16-bit fields would otherwise promote to signed int.
    EXPECT_EQ(version,
              static_cast<uint32_t>(v->major) << 24 | static_cast<uint32_t>(v->minor) << 16 | v->micro);
    // Pins the layout with a literal, independent of the shifts above: 1.0.26 gives 0x01, 0x00 and
    // 0x001A. Other libusb versions skip it.
    if (v->major == 1 && v->minor == 0 && v->micro == 26) {
        EXPECT_EQ(version, 0x0100001Au);
    }
    EXPECT_EQ(ZQ_GetLibraryVersion(nullptr), ZQ_BAD_ARGUMENT);
}

TEST(Versions, DriverVersionIgnoresTheHandle) {
    uint32_t version = 0;
    EXPECT_EQ(ZQ_GetDriverVersion(nullptr, &version), ZQ_SUCCESS);
    EXPECT_EQ(version, 0x0005001Du);
    // 0xdead points to no handle object, so this holds only while the call never dereferences its
    // handle.
    EXPECT_EQ(ZQ_GetDriverVersion(reinterpret_cast<ZQ_HANDLE>(0xdead), &version), ZQ_SUCCESS);
    EXPECT_EQ(ZQ_GetDriverVersion(nullptr, nullptr), ZQ_BAD_ARGUMENT);
}

TEST(Stubs, AllTenAnswerUnsupportedWithNullArguments) {
    // Null handles and pointers must not turn the answer into ZQ_BAD_ARGUMENT, as a null output
    // does for the version queries.
    EXPECT_EQ(ZQ_IsDevicePath(nullptr, nullptr), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_CycleDevicePort(nullptr), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_GetGPIO(nullptr, 0, 0, 0, 0), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_SetGPIO(nullptr, 0, 0), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_InitializeOverlapped(nullptr, nullptr), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_ReleaseOverlapped(nullptr, nullptr), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_GetOverlappedResult(nullptr, nullptr, nullptr, 0), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_SetStreamPipe(nullptr, 0, 0, 0, 0), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_ClearStreamPipe(nullptr, 0, 0, 0), ZQ_UNSUPPORTED);
    EXPECT_EQ(ZQ_AbortPipe(nullptr, 0), ZQ_UNSUPPORTED);
}

TEST(Stubs, DoNotStartTheSession) {
    // A session would log its start at level 3; none of these may create it.
    zqtest::log_capture log(3);
    uint32_t version = 0;
    ZQ_GetLibraryVersion(&version);
    ZQ_GetDriverVersion(nullptr, &version);
    ZQ_IsDevicePath(nullptr, nullptr);
    ZQ_CycleDevicePort(nullptr);
    ZQ_AbortPipe(nullptr, 0);
    EXPECT_EQ(log.text(), "");
    uint32_t count = 0;
    // Proves that the capture works, so the empty log above means something. It needs a process
    // whose session has not started yet.
    ZQ_CreateDeviceInfoList(&count);
    EXPECT_TRUE(log.contains("Start event thread\r\n"));
}

} // namespace
