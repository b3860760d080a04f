# SPDX-License-Identifier: MIT
"""The zq312 shared library, loaded with ctypes, and the records it exchanges.

ctypes releases the interpreter lock for every call into the library, so a call that blocks
(a pipe read, a control request) lets other Python threads run.
"""

from __future__ import annotations

import ctypes
import os
from ctypes import POINTER, Structure, c_char, c_char_p, c_int32, c_uint8, c_uint16, c_uint32, c_void_p

LIBRARY_NAME = "libzq312.so.1"

MATCH_SERIAL = 0x1
MATCH_DESCRIPTION = 0x2
MATCH_INDEX = 0x10

DEVICE_IN_USE = 0x1
DEVICE_HIGH_SPEED = 0x2
DEVICE_SUPER_SPEED = 0x4

CONFIG_RECORD_SIZE = 4064


class DEVICE_INFO(Structure):
    _fields_ = [
        ("status_bits", c_uint32),
        ("type_code", c_uint32),
        ("vid_pid", c_uint32),
        ("location_id", c_uint32),
        ("serial_text", c_char * 32),
        ("product_text", c_char * 32),
        ("open_handle", c_void_p),
    ]


class CONTROL_SETUP(Structure):
    _fields_ = [
        ("bmRequestType", c_uint8),
        ("bRequest", c_uint8),
        ("wValue", c_uint16),
        ("wIndex", c_uint16),
        ("wLength", c_uint16),
    ]


class PIPE_PARAMS(Structure):
    _fields_ = [
        ("disabled", c_uint32),
        ("unlocked", c_uint32),
        ("urb_count", c_uint8),
        ("reserved", c_uint8),
        ("buf_count", c_uint16),
        ("buf_size", c_uint32),
        ("reserved2", c_uint32),
    ]


class TRANSFER_PARAMS(Structure):
    _fields_ = [
        ("wStructSize", c_uint16),
        ("reserved", c_uint16),
        ("in_params", PIPE_PARAMS),
        ("out_params", PIPE_PARAMS),
        ("end_read_on_short", c_uint32),
        ("fifo_mode", c_uint32),
        ("reserved2", c_uint32),
    ]


class DEVICE_DESCRIPTOR(Structure):
    _fields_ = [
        ("bLength", c_uint8),
        ("bDescriptorType", c_uint8),
        ("bcdUSB", c_uint16),
        ("bDeviceClass", c_uint8),
        ("bDeviceSubClass", c_uint8),
        ("bDeviceProtocol", c_uint8),
        ("bMaxPacketSize0", c_uint8),
        ("idVendor", c_uint16),
        ("idProduct", c_uint16),
        ("bcdDevice", c_uint16),
        ("iManufacturer", c_uint8),
        ("iProduct", c_uint8),
        ("iSerialNumber", c_uint8),
        ("bNumConfigurations", c_uint8),
    ]


assert ctypes.sizeof(TRANSFER_PARAMS) == 56
assert ctypes.sizeof(CONTROL_SETUP) == 8
assert ctypes.sizeof(DEVICE_DESCRIPTOR) == 18

_u32p = POINTER(c_uint32)
_status = c_uint32

# name: (result, argument types)
_PROTOTYPES = {
    "ZQ_Create": (_status, [c_void_p, c_uint32, POINTER(c_void_p)]),
    "ZQ_Close": (_status, [c_void_p]),
    "ZQ_GetLibraryVersion": (_status, [_u32p]),
    "ZQ_GetDriverVersion": (_status, [c_void_p, _u32p]),
    "ZQ_CreateDeviceInfoList": (_status, [_u32p]),
    "ZQ_GetDeviceInfoDetail": (_status, [c_uint32, _u32p, _u32p, _u32p, _u32p, c_void_p, c_void_p,
                                         POINTER(c_void_p)]),
    "ZQ_SetHotplugCallback": (c_int32, [c_void_p, c_void_p, c_uint32]),
    "ZQ_SetDebug": (c_void_p, [c_void_p, c_uint32]),
    "ZQ_GetChipConfiguration": (_status, [c_void_p, c_void_p]),
    "ZQ_SetChipConfiguration": (_status, [c_void_p, c_void_p]),
    "ZQ_GetFirmwareVersion": (_status, [c_void_p, _u32p]),
    "ZQ_SetNotificationCallback": (_status, [c_void_p, c_void_p, c_void_p]),
    "ZQ_ClearNotificationCallback": (None, [c_void_p]),
    "ZQ_AccessMemory": (_status, [c_void_p, c_uint32, c_uint32, c_void_p, c_uint32]),
    "ZQ_GetChipCRC": (_status, [c_void_p, POINTER(c_uint16)]),
    "ZQ_ControlTransfer": (_status, [c_void_p, CONTROL_SETUP, c_void_p, c_uint32, _u32p]),
    "ZQ_GetDeviceDescriptor": (_status, [c_void_p, POINTER(DEVICE_DESCRIPTOR)]),
    "ZQ_GetVIDPID": (_status, [c_void_p, POINTER(c_uint16), POINTER(c_uint16)]),
    "ZQ_ResetDevicePort": (_status, [c_void_p]),
    "ZQ_EnableGPIO": (_status, [c_void_p, c_uint32, c_uint32]),
    "ZQ_WriteGPIO": (_status, [c_void_p, c_uint32, c_uint32]),
    "ZQ_ReadGPIO": (_status, [c_void_p, _u32p]),
    "ZQ_SetGPIOPull": (_status, [c_void_p, c_uint32, c_uint32]),
    "ZQ_ReadPipeEx": (_status, [c_void_p, c_uint8, c_void_p, c_uint32, _u32p, c_uint32]),
    "ZQ_WritePipeEx": (_status, [c_void_p, c_uint8, c_void_p, c_uint32, _u32p, c_uint32]),
    "ZQ_FlushPipe": (_status, [c_void_p, c_uint8]),
    "ZQ_GetReadQueueStatus": (_status, [c_void_p, c_uint8, _u32p]),
    "ZQ_GetWriteQueueStatus": (_status, [c_void_p, c_uint8, _u32p]),
    "ZQ_SetTransferParams": (_status, [POINTER(TRANSFER_PARAMS), c_uint32]),
    "ZQ_GetStatusName": (c_char_p, [_status]),
    "ZQ_GetStatusText": (c_char_p, [_status]),
}


def _load() -> ctypes.CDLL:
    path = os.environ.get("ZQ312_LIBRARY") or LIBRARY_NAME
    try:
        library = ctypes.CDLL(path)
    except OSError as e:
        raise ImportError(f"zq312: cannot load the zq312 library ({path}): {e}. Install the "
                          f"libzq312-1 package or point ZQ312_LIBRARY at the library.") from e
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


lib = _load()
