# SPDX-License-Identifier: MIT
"""The chip's memory window: its 32-bit address space, read and written through control
requests. ``dev.memory[0x1000:0x1010]`` reads 16 bytes, ``dev.memory[0x1000] = 5`` writes one."""

from __future__ import annotations

import ctypes
from ctypes import byref, c_uint16
from typing import TYPE_CHECKING, Any

from ._buffers import pinned
from ._library import lib
from .errors import check

if TYPE_CHECKING:
    from .device import Device

ADDRESS_SPACE = 1 << 32
# Bytes per library call: a multiple of the 512-byte requests, well below its 65535 limit, so a
# long transfer checks between calls whether the device is being closed.
_CALL_BYTES = 32768


class Memory:
    def __init__(self, device: "Device"):
        self._device = device

    def _access(self, write: bool, address: int, buffer: Any) -> None:
        with pinned(buffer, writable=not write) as (base, size):
            if address < 0 or address + size > ADDRESS_SPACE:
                raise IndexError(f"{size} bytes at 0x{address:X} leave the 32-bit address space")
            for offset in range(0, size, _CALL_BYTES):
                length = min(_CALL_BYTES, size - offset)
                with self._device._guard.use("ZQ_AccessMemory") as handle:
                    status = lib.ZQ_AccessMemory(handle, 1 if write else 0, address + offset,
                                                 ctypes.c_void_p(base + offset), length)
                check(status, "ZQ_AccessMemory", f"{length} bytes at 0x{address + offset:X}")

    def read(self, address: int, length: int) -> bytes:
        """``length`` bytes from ``address``."""
        data = bytearray(length)
        self._access(False, address, data)
        return bytes(data)

    def readinto(self, address: int, buffer: Any) -> int:
        """Fills a writable buffer (bytearray, numpy array, memoryview) from ``address``."""
        with memoryview(buffer) as view:
            self._access(False, address, buffer)
            return view.nbytes

    def write(self, address: int, data: Any) -> None:
        """Writes any bytes-like object at ``address``."""
        self._access(True, address, data)

    def crc(self) -> int:
        """The chip's 16-bit CRC (read under the chip's semaphore)."""
        crc = c_uint16()
        with self._device._guard.use("ZQ_GetChipCRC") as handle:
            check(lib.ZQ_GetChipCRC(handle, byref(crc)), "ZQ_GetChipCRC")
        return crc.value

    @staticmethod
    def _range(key: slice) -> tuple[int, int]:
        if key.step not in (None, 1):
            raise ValueError("the memory window takes contiguous ranges only")
        if key.start is None or key.stop is None:
            raise ValueError("give both ends of the range: memory[start:stop]")
        if key.stop < key.start:
            raise ValueError(f"empty range [0x{key.start:X}:0x{key.stop:X}]")
        return key.start, key.stop - key.start

    def __getitem__(self, key: int | slice) -> int | bytes:
        if isinstance(key, slice):
            return self.read(*self._range(key))
        return self.read(key, 1)[0]

    def __setitem__(self, key: int | slice, value: Any) -> None:
        if isinstance(key, slice):
            start, length = self._range(key)
            with memoryview(value) as view:
                if view.nbytes != length:
                    raise ValueError(f"{view.nbytes} bytes given for a range of {length}")
            self.write(start, value)
        else:
            self.write(key, bytes([value]))
