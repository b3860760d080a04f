# SPDX-License-Identifier: MIT
"""Versions and diagnostic output of the library."""

from __future__ import annotations

from ctypes import byref, c_uint32

from ._library import lib
from .errors import check


def _split(word: int) -> tuple[int, int, int]:
    return word >> 24, (word >> 16) & 0xFF, word & 0xFFFF


def libusb_version() -> tuple[int, int, int]:
    """The version of the libusb the library runs on."""
    word = c_uint32()
    check(lib.ZQ_GetLibraryVersion(byref(word)), "ZQ_GetLibraryVersion")
    return _split(word.value)


def driver_version() -> tuple[int, int, int]:
    """The version of the library's driver interface."""
    word = c_uint32()
    check(lib.ZQ_GetDriverVersion(None, byref(word)), "ZQ_GetDriverVersion")
    return _split(word.value)


def set_debug(level: int) -> None:
    """Prints the library's diagnostics up to ``level`` (1 errors, 2 warnings, 3 traces; 0
    none) on standard output."""
    lib.ZQ_SetDebug(None, level)
