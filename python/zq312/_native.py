# SPDX-License-Identifier: MIT
"""The module's native helper: the record codec's C interface and the event relay.

The helper ships inside the package (libzq312_python.so next to this file); ZQ312_PYTHON_HELPER
names another copy.
"""

from __future__ import annotations

import ctypes
import os
from ctypes import POINTER, Structure, c_char_p, c_int, c_int32, c_size_t, c_uint8, c_uint32, c_uint64, c_void_p

from ._library import DEVICE_INFO

HELPER_NAME = "libzq312_python.so"

EVENT_HOTPLUG = 1
EVENT_NOTIFICATION = 2
HOTPLUG_SLOTS = 16


class EVENT(Structure):
    _fields_ = [
        ("type", c_uint32),
        ("arrived", c_int32),
        ("token", c_uint64),
        ("key", c_uint64),
        ("kind", c_uint32),
        ("reserved", c_uint32),
        ("info", DEVICE_INFO),
    ]


_PROTOTYPES = {
    "zq_record_to_json": (c_void_p, [POINTER(c_uint8), c_size_t, POINTER(c_void_p)]),
    "zq_record_from_json": (c_int, [c_char_p, POINTER(c_uint8), c_size_t, POINTER(c_size_t), POINTER(c_void_p)]),
    "zq_record_free": (None, [c_void_p]),
    "zqpy_hotplug_callback": (c_void_p, [c_int]),
    "zqpy_notification_callback": (None, [c_void_p, c_uint32, c_void_p]),
    "zqpy_wait": (c_int, [POINTER(EVENT), c_int32]),
    "zqpy_stop": (None, []),
    "zqpy_start": (None, []),
    "zqpy_dropped": (c_uint64, []),
    "zqpy_event_size": (c_uint32, []),
}


def _load() -> ctypes.CDLL:
    path = os.environ.get("ZQ312_PYTHON_HELPER") or os.path.join(os.path.dirname(__file__), HELPER_NAME)
    try:
        helper = ctypes.CDLL(path)
    except OSError as e:
        raise ImportError(f"zq312: cannot load the module's helper library {path}: {e}") from e
    for name, (result, arguments) in _PROTOTYPES.items():
        function = getattr(helper, name)
        function.restype = result
        function.argtypes = arguments
    if helper.zqpy_event_size() != ctypes.sizeof(EVENT):
        raise ImportError(f"zq312: {path} does not match this module (event size "
                          f"{helper.zqpy_event_size()}, expected {ctypes.sizeof(EVENT)})")
    return helper


helper = _load()


def take_text(pointer: int | None) -> str | None:
    """The text behind a pointer the helper allocated, which is freed."""
    if not pointer:
        return None
    try:
        return ctypes.string_at(pointer).decode("utf-8", errors="replace")
    finally:
        helper.zq_record_free(pointer)
