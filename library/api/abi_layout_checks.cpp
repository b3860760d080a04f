// SPDX-License-Identifier: MIT
// The exported records cross the library boundary byte for byte; pin their layout.
#include <cstddef>

#include "include/zq312.h"

// The type and field names become the assertion's message, so a member that moves stops the build
// under its own name, for example ZQ_DEVICE_INFO.vid_pid.
#define ZQ_OFFSET(type, field, value) static_assert(offsetof(type, field) == (value), #type "." #field)

static_assert(sizeof(ZQ_STATUS) == 4);
static_assert(sizeof(ZQ_HANDLE) == sizeof(void *));

ZQ_OFFSET(ZQ_DEVICE_INFO, status_bits, 0);
ZQ_OFFSET(ZQ_DEVICE_INFO, type_code, 4);
ZQ_OFFSET(ZQ_DEVICE_INFO, vid_pid, 8);
ZQ_OFFSET(ZQ_DEVICE_INFO, location_id, 12);
ZQ_OFFSET(ZQ_DEVICE_INFO, serial_text, 16);
ZQ_OFFSET(ZQ_DEVICE_INFO, product_text, 48);
ZQ_OFFSET(ZQ_DEVICE_INFO, open_handle, 80);
// Offsets alone would miss a member appended at the end or new tail padding; the size catches
// both. With 8-byte pointers it is 88, and since 80 is a multiple of 8, open_handle needs no
// padding before it.
static_assert(sizeof(ZQ_DEVICE_INFO) == 80 + sizeof(void *)); // 84 bytes with 4-byte pointers

ZQ_OFFSET(ZQ_CONTROL_SETUP, bmRequestType, 0);
ZQ_OFFSET(ZQ_CONTROL_SETUP, bRequest, 1);
ZQ_OFFSET(ZQ_CONTROL_SETUP, wValue, 2);
ZQ_OFFSET(ZQ_CONTROL_SETUP, wIndex, 4);
ZQ_OFFSET(ZQ_CONTROL_SETUP, wLength, 6);
static_assert(sizeof(ZQ_CONTROL_SETUP) == 8);

ZQ_OFFSET(ZQ_PIPE_PARAMS, disabled, 0);
ZQ_OFFSET(ZQ_PIPE_PARAMS, unlocked, 4);
ZQ_OFFSET(ZQ_PIPE_PARAMS, urb_count, 8);
ZQ_OFFSET(ZQ_PIPE_PARAMS, reserved, 9);
ZQ_OFFSET(ZQ_PIPE_PARAMS, buf_count, 10);
ZQ_OFFSET(ZQ_PIPE_PARAMS, buf_size, 12);
ZQ_OFFSET(ZQ_PIPE_PARAMS, reserved2, 16);
static_assert(sizeof(ZQ_PIPE_PARAMS) == 20);

// Each embedded ZQ_PIPE_PARAMS takes 20 bytes, so in_params spans 4 to 24 and out_params 24 to 44.
// Growing that record would shift every member from out_params on.
ZQ_OFFSET(ZQ_TRANSFER_PARAMS, wStructSize, 0);
ZQ_OFFSET(ZQ_TRANSFER_PARAMS, reserved, 2);
ZQ_OFFSET(ZQ_TRANSFER_PARAMS, in_params, 4);
ZQ_OFFSET(ZQ_TRANSFER_PARAMS, out_params, 24);
ZQ_OFFSET(ZQ_TRANSFER_PARAMS, end_read_on_short, 44);
ZQ_OFFSET(ZQ_TRANSFER_PARAMS, fifo_mode, 48);
ZQ_OFFSET(ZQ_TRANSFER_PARAMS, reserved2, 52);
static_assert(sizeof(ZQ_TRANSFER_PARAMS) == 56);

ZQ_OFFSET(ZQ_PIPE_INFO, descriptor_type, 0);
ZQ_OFFSET(ZQ_PIPE_INFO, endpoint, 1);
ZQ_OFFSET(ZQ_PIPE_INFO, max_packet_size, 2);
ZQ_OFFSET(ZQ_PIPE_INFO, interval, 4);

ZQ_OFFSET(ZQ_DEVICE_DESCRIPTOR, bcdUSB, 2);
ZQ_OFFSET(ZQ_DEVICE_DESCRIPTOR, bDeviceClass, 4);
ZQ_OFFSET(ZQ_DEVICE_DESCRIPTOR, bMaxPacketSize0, 7);
ZQ_OFFSET(ZQ_DEVICE_DESCRIPTOR, idVendor, 8);
ZQ_OFFSET(ZQ_DEVICE_DESCRIPTOR, idProduct, 10);
ZQ_OFFSET(ZQ_DEVICE_DESCRIPTOR, bcdDevice, 12);
ZQ_OFFSET(ZQ_DEVICE_DESCRIPTOR, iManufacturer, 14);
ZQ_OFFSET(ZQ_DEVICE_DESCRIPTOR, bNumConfigurations, 17);
static_assert(sizeof(ZQ_DEVICE_DESCRIPTOR) == 18);

// MaxPower ends at byte 9, but the two-byte wTotalLength aligns the record to 2, so its size
// rounds up to 10, one more than the 9 bytes of a USB configuration descriptor.
ZQ_OFFSET(ZQ_CONFIGURATION_DESCRIPTOR, wTotalLength, 2);
ZQ_OFFSET(ZQ_CONFIGURATION_DESCRIPTOR, bNumInterfaces, 4);
ZQ_OFFSET(ZQ_CONFIGURATION_DESCRIPTOR, MaxPower, 8);
static_assert(sizeof(ZQ_CONFIGURATION_DESCRIPTOR) == 10);

// The size of 9 leaves no tail padding, which lets ZQ_GetInterfaceDescriptor use the record itself
// as the buffer and its sizeof as the required count.
ZQ_OFFSET(ZQ_INTERFACE_DESCRIPTOR, bInterfaceNumber, 2);
ZQ_OFFSET(ZQ_INTERFACE_DESCRIPTOR, iInterface, 8);
static_assert(sizeof(ZQ_INTERFACE_DESCRIPTOR) == 9);

ZQ_OFFSET(ZQ_STRING_DESCRIPTOR, wString, 2);
static_assert(sizeof(ZQ_STRING_DESCRIPTOR) == ZQ_STRING_DESCRIPTOR_SIZE);
static_assert(ZQ_STRING_DESCRIPTOR_SIZE == 514);
static_assert(sizeof(ZQ_DEVICE_INFO::serial_text) == ZQ_DEVICE_TEXT_SIZE);
static_assert(sizeof(ZQ_DEVICE_INFO::product_text) == ZQ_DEVICE_TEXT_SIZE);
