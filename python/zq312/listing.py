# SPDX-License-Identifier: MIT
"""The devices on the bus, as the library lists them."""

from __future__ import annotations

import ctypes
import enum
from ctypes import byref, c_uint32, c_void_p
from dataclasses import dataclass

from ._library import DEVICE_HIGH_SPEED, DEVICE_IN_USE, DEVICE_INFO, DEVICE_SUPER_SPEED, lib
from ._bus_places import listed_paths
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
    device open, ``path`` its place on the USB bus as the kernel names it (``"2-1.3"``: bus 2,
    port 3 of the hub on root port 1; what ``zq312.open(path=...)`` takes), or None where it
    cannot be told.
    """

    index: int
    serial: str
    product: str
    location: int
    speed: Speed
    in_use: bool
    vendor_id: int
    product_id: int
    path: str | None = None

    @classmethod
    def from_record(cls, index: int, record: DEVICE_INFO, path: str | None = None) -> "DeviceInfo":
        return cls(index=index,
                   serial=_text(record.serial_text),
                   product=_text(record.product_text),
                   location=record.location_id,
                   speed=Speed.from_bits(record.status_bits),
                   in_use=bool(record.status_bits & DEVICE_IN_USE),
                   vendor_id=record.vid_pid >> 16,
                   product_id=record.vid_pid & 0xFFFF,
                   path=path)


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


def _listed() -> list[tuple[DEVICE_INFO, int]]:
    """The records of the current list (no refresh) with their open handles, in list order."""
    found = []
    while (detail := _detail(len(found))) is not None:
        found.append(detail)
    return found


def _with_paths(records: list[tuple[DEVICE_INFO, int]]) -> list[DeviceInfo]:
    identities = [(record.vid_pid, _text(record.serial_text)) for record, _ in records]
    paths = listed_paths(identities)
    return [DeviceInfo.from_record(index, record, path) for index, ((record, _), path)
            in enumerate(zip(records, paths))]


def devices() -> list[DeviceInfo]:
    """Lists the ZQ312 devices on the bus, in the library's list order."""
    count = _refresh()
    records = _listed()[:count]  # the list may have shrunk meanwhile (a device left)
    return _with_paths(records)


def info_of_handle(handle: int) -> DeviceInfo | None:
    """The listed device that a handle has open (no refresh), or None."""
    records = _listed()
    for index, (_, owner) in enumerate(records):
        if owner == handle:
            return _with_paths(records)[index]
    return None
