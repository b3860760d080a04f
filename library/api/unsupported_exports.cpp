// SPDX-License-Identifier: MIT
// The functions this library offers for callers written against the chip's whole interface
// but does not implement: each answers ZQ_UNSUPPORTED, reads no argument and changes nothing.
#include "include/zq312.h"

extern "C" {

ZQ_API ZQ_STATUS ZQ_IsDevicePath(ZQ_HANDLE, const char *) {
    return ZQ_UNSUPPORTED;
}
ZQ_API ZQ_STATUS ZQ_CycleDevicePort(ZQ_HANDLE) {
    return ZQ_UNSUPPORTED;
}
ZQ_API ZQ_STATUS ZQ_GetGPIO(ZQ_HANDLE, uint32_t, uint32_t, uint32_t, uint32_t) {
    return ZQ_UNSUPPORTED;
}
ZQ_API ZQ_STATUS ZQ_SetGPIO(ZQ_HANDLE, uint32_t, uint32_t) {
    return ZQ_UNSUPPORTED;
}
ZQ_API ZQ_STATUS ZQ_InitializeOverlapped(ZQ_HANDLE, void *) {
    return ZQ_UNSUPPORTED;
}
ZQ_API ZQ_STATUS ZQ_ReleaseOverlapped(ZQ_HANDLE, void *) {
    return ZQ_UNSUPPORTED;
}
ZQ_API ZQ_STATUS ZQ_GetOverlappedResult(ZQ_HANDLE, void *, uint32_t *, int32_t) {
    return ZQ_UNSUPPORTED;
}
ZQ_API ZQ_STATUS ZQ_SetStreamPipe(ZQ_HANDLE, int32_t, int32_t, uint8_t, uint32_t) {
    return ZQ_UNSUPPORTED;
}
ZQ_API ZQ_STATUS ZQ_ClearStreamPipe(ZQ_HANDLE, int32_t, int32_t, uint8_t) {
    return ZQ_UNSUPPORTED;
}
ZQ_API ZQ_STATUS ZQ_AbortPipe(ZQ_HANDLE, uint8_t) {
    return ZQ_UNSUPPORTED;
}

} // extern "C"
