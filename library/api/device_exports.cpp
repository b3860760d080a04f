// SPDX-License-Identifier: MIT
// Control transfers, descriptors, ids, port reset and firmware-update mode.
#include <libusb.h>

#include <cstring>

#include "include/zq312.h"
#include "library/base/usb_status.h"
#include "library/api/export_frame.h"

using zq::dev_handle;

namespace {

// A descriptor read's byte count (or libusb error) as a status: fewer than `wanted` bytes fail.
ZQ_STATUS descriptor_status(int result, int wanted) {
    // Errors are sorted out before the length test, so a libusb code keeps its own status instead
    // of turning into ZQ_IO_FAILED. With `wanted` 0 this is the sole way to fail; with `wanted` 9,
    // a count of 8 fails too.
    if (result < 0)
        return zq::status_of_usb_error(result);
    return result < wanted ? ZQ_IO_FAILED : ZQ_SUCCESS;
}

} // namespace

extern "C" {

// The setup packet comes by value and is checked before any request goes out: wLength 8 with a
// buffer_length of 4 is refused, while wLength 0 may come with a null buffer. `transferred` is
// optional and stays untouched on failure.
ZQ_API ZQ_STATUS ZQ_ControlTransfer(ZQ_HANDLE handle, ZQ_CONTROL_SETUP setup, void *buffer,
                                    uint32_t buffer_length, uint32_t *transferred) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        // The data stage is wLength bytes: never more than the caller says the buffer holds.
        if (setup.wLength > buffer_length || (setup.wLength != 0 && buffer == nullptr))
            return ZQ_BAD_ARGUMENT;
        // wLength, not buffer_length, sizes the request, so a larger buffer does not lengthen the
        // data stage.
        if (const ZQ_STATUS status =
                h.control_request(setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex,
                                  static_cast<uint8_t *>(buffer), setup.wLength);
            status != ZQ_SUCCESS)
            return status;
        if (transferred != nullptr)
            *transferred = buffer_length;
        return ZQ_SUCCESS;
    });
}

// A short answer is a success here, unlike in ZQ_GetInterfaceDescriptor: the caller learns the
// real count through `transferred`, which may be null.
ZQ_API ZQ_STATUS ZQ_GetDescriptor(ZQ_HANDLE handle, uint32_t type, uint32_t index, void *buffer,
                                  uint32_t length, uint32_t *transferred) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        // A type or index that does not fit its byte would name another descriptor.
        if (buffer == nullptr || type > 0xFF || index > 0xFF)
            return ZQ_BAD_ARGUMENT;
        const int n =
            h.get_descriptor(static_cast<uint8_t>(type), static_cast<uint8_t>(index),
                             static_cast<uint8_t *>(buffer), static_cast<uint16_t>(length & 0xFFFF));
        // n is negative on this path, so the `wanted` of 0 plays no part and the libusb error
        // alone decides the status.
        if (n < 0)
            return descriptor_status(n, 0);
        if (transferred != nullptr)
            *transferred = static_cast<uint32_t>(n);
        return ZQ_SUCCESS;
    });
}

ZQ_API ZQ_STATUS ZQ_GetDeviceDescriptor(ZQ_HANDLE handle, ZQ_DEVICE_DESCRIPTOR *descriptor) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        if (descriptor == nullptr)
            return ZQ_BAD_ARGUMENT;
        // Reading into a local first means the caller's record is written only after the read has
        // succeeded.
        libusb_device_descriptor d{};
        if (const ZQ_STATUS status = h.device_descriptor(&d); status != ZQ_SUCCESS)
            return status;
        // The copy below moves raw bytes between two separately declared types. Equal sizes keep
        // it inside the caller's record, but the members must also stay in the same order; the
        // offsets pinned in abi_layout_checks.cpp guard the exported side.
        static_assert(sizeof(ZQ_DEVICE_DESCRIPTOR) == sizeof(libusb_device_descriptor));
        std::memcpy(descriptor, &d, sizeof d);
        return ZQ_SUCCESS;
    });
}

ZQ_API ZQ_STATUS ZQ_GetConfigurationDescriptor(ZQ_HANDLE handle, ZQ_CONFIGURATION_DESCRIPTOR *descriptor) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        if (descriptor == nullptr)
            return ZQ_BAD_ARGUMENT;
        // The typed record goes to the handle's own method rather than through get_descriptor() as
        // raw bytes: its sizeof is 10, while the USB descriptor has 9 bytes, so a full-size check
        // as used for interfaces would not fit.
        return h.configuration_descriptor(descriptor);
    });
}

ZQ_API ZQ_STATUS ZQ_GetInterfaceDescriptor(ZQ_HANDLE handle, uint32_t interface_index,
                                           ZQ_INTERFACE_DESCRIPTOR *descriptor) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        if (descriptor == nullptr || interface_index > 0xFF)
            return ZQ_BAD_ARGUMENT;
        const int n = h.get_descriptor(LIBUSB_DT_INTERFACE, static_cast<uint8_t>(interface_index),
                                       reinterpret_cast<uint8_t *>(descriptor), sizeof *descriptor);
        // The whole record is required: 8 of its 9 bytes give ZQ_IO_FAILED.
        return descriptor_status(n, sizeof *descriptor);
    });
}

ZQ_API ZQ_STATUS ZQ_GetStringDescriptor(ZQ_HANDLE handle, uint32_t string_index,
                                        ZQ_STRING_DESCRIPTOR *descriptor) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        if (descriptor == nullptr || string_index > 0xFF)
            return ZQ_BAD_ARGUMENT;
        const int n = h.get_descriptor(LIBUSB_DT_STRING, static_cast<uint8_t>(string_index),
                                       reinterpret_cast<uint8_t *>(descriptor), sizeof *descriptor);
        // Strings vary in length, so 514 is only the capacity offered and a count below it is
        // normal. Requiring sizeof here would refuse nearly every string; the descriptor's own
        // first byte tells the caller its length.
        return descriptor_status(n, 0);
    });
}

ZQ_API ZQ_STATUS ZQ_GetVIDPID(ZQ_HANDLE handle, uint16_t *vendor_id, uint16_t *product_id) {
    // The pointers are checked before the handle: a null one is refused whatever the handle.
    if (vendor_id == nullptr || product_id == nullptr)
        return zq::unavailable_session_status(ZQ_BAD_ARGUMENT);
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS {
        // The ids come from the session's record of this handle, with no descriptor request made
        // here. They are packed in one word, vendor in the upper half: 0x12345678 yields vendor
        // 0x1234 and product 0x5678. Without a record both outputs stay untouched.
        const std::optional<zq::device_record> record = zq::obtain_session()->info_of(&h);
        if (!record)
            return ZQ_BAD_HANDLE;
        *vendor_id = static_cast<uint16_t>(record->info.vid_pid >> 16);
        *product_id = static_cast<uint16_t>(record->info.vid_pid & 0xFFFF);
        return ZQ_SUCCESS;
    });
}

// The handle stays pinned until reset() returns, and its status reaches the caller unchanged; an
// exception becomes ZQ_INTERNAL_FAILURE.
ZQ_API ZQ_STATUS ZQ_ResetDevicePort(ZQ_HANDLE handle) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS { return h.reset(); });
}

ZQ_API ZQ_STATUS ZQ_EnterDFUMode(ZQ_HANDLE handle) {
    return zq::with_open_handle(__func__, handle, [&](dev_handle &h) -> ZQ_STATUS { return h.enter_dfu(); });
}

} // extern "C"
