# SPDX-License-Identifier: MIT
"""The devices on the bus, as the library lists them."""

from __future__ import annotations

import ctypes
import enum
from ctypes import byref, c_uint32, c_void_p
from dataclasses import dataclass

from ._library import DEVICE_HIGH_SPEED, DEVICE_IN_USE, DEVICE_INFO, DEVICE_SUPER_SPEED, lib
from .errors import Status, check


class Speed(str, enum.Enum):
    """The bus speed a device runs at."""

    FULL = "full"
    HIGH = "high"
    SUPER = "super"

    @classmethod
    def from_bits(cls, status_bits: int) -> "Speed":
        if status_bits & DEVICE_SUPER_SPEED:
            return cls.SUPER
        if status_bits & DEVICE_HIGH_SPEED:
            return cls.HIGH
        return cls.FULL


@dataclass(frozen=True)
class DeviceInfo:
    """One listed device.

    ``index`` is its position in the list (what ``zq312.open(index=...)`` takes), ``location``
    the location word the library reports, ``in_use`` whether a handle of this process has the
    device open.
    """

    index: int
    serial: str
    product: str
    location: int
    speed: Speed
    in_use: bool
    vendor_id: int
    product_id: int

    @classmethod
    def from_record(cls, index: int, record: DEVICE_INFO) -> "DeviceInfo":
        return cls(index=index,
                   serial=_text(record.serial_text),
                   product=_text(record.product_text),
                   location=record.location_id,
                   speed=Speed.from_bits(record.status_bits),
                   in_use=bool(record.status_bits & DEVICE_IN_USE),
                   vendor_id=record.vid_pid >> 16,
                   product_id=record.vid_pid & 0xFFFF)


def _text(raw: bytes) -> str:
    return raw.split(b"\0", 1)[0].decode("ascii", errors="replace")


def _detail(index: int) -> tuple[DEVICE_INFO, int] | None:
    """The record at a list position and the handle that has it open, or None past the end."""
    record = DEVICE_INFO()
    bits, type_code, vid_pid, location = c_uint32(), c_uint32(), c_uint32(), c_uint32()
    serial = ctypes.create_string_buffer(32)
    product = ctypes.create_string_buffer(32)
    handle = c_void_p()
    status = lib.ZQ_GetDeviceInfoDetail(index, byref(bits), byref(type_code), byref(vid_pid), byref(location),
                                        serial, product, byref(handle))
    if status == Status.ZQ_NO_SUCH_DEVICE:
        return None
    check(status, "ZQ_GetDeviceInfoDetail")
    record.status_bits, record.type_code, record.vid_pid = bits.value, type_code.value, vid_pid.value
    record.location_id = location.value
    record.serial_text, record.product_text = serial.raw, product.raw
    record.open_handle = handle.value
    return record, handle.value or 0


def _refresh() -> int:
    count = c_uint32()
    check(lib.ZQ_CreateDeviceInfoList(byref(count)), "ZQ_CreateDeviceInfoList")
    return count.value


def devices() -> list[DeviceInfo]:
    """Lists the ZQ312 devices on the bus, in the library's list order."""
    found = []
    for index in range(_refresh()):
        detail = _detail(index)
        if detail is None:  # the list shrank meanwhile (a device left)
            break
        found.append(DeviceInfo.from_record(index, detail[0]))
    return found


def info_of_handle(handle: int) -> DeviceInfo | None:
    """The listed device that a handle has open (no refresh), or None."""
    index = 0
    while (detail := _detail(index)) is not None:
        if detail[1] == handle:
            return DeviceInfo.from_record(index, detail[0])
        index += 1
    return None
