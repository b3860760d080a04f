# SPDX-License-Identifier: MIT
"""The in-process virtual bus (libzq312_test_bus.so) for tests that plug, unplug or poke chips.

Import this module before zq312: loading the bus library creates the bus, which must exist
before the library starts libusb, and must be destroyed after the library's session at exit.
The process must run under umockdev's preload (umockdev-wrapper).
"""

import ctypes
import os

_bus = ctypes.CDLL(os.environ["ZQ312_TEST_BUS"])
_bus.zqtest_plug.argtypes = [ctypes.c_int, ctypes.c_char_p]
_bus.zqtest_unplug.argtypes = [ctypes.c_int]
_bus.zqtest_notify.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t]
_bus.zqtest_set_external_levels.argtypes = [ctypes.c_int, ctypes.c_uint8]
_bus.zqtest_gpio_state.argtypes = [ctypes.c_int] + [ctypes.POINTER(ctypes.c_uint8)] * 3


def plug(port, serial=None):
    """Plugs a ZQ312 into root port ``port`` (address port + 1, serial "ZQ000<port>" unless given)."""
    serial = serial or f"ZQ000{port}"
    assert _bus.zqtest_plug(port, serial.encode()) == 0, f"cannot plug a chip into port {port}"
    return serial


def unplug(port):
    assert _bus.zqtest_unplug(port) == 0, f"no chip on port {port}"


def notify(port, data):
    """The chip on ``port`` sends ``data`` on its interrupt endpoint."""
    assert _bus.zqtest_notify(port, bytes(data), len(data)) == 0


def set_external_levels(port, levels):
    """The levels the chip's input pins see (bit p: pin p)."""
    assert _bus.zqtest_set_external_levels(port, levels) == 0


def gpio_state(port):
    """(directions, levels, pulls) as the chip holds them: bit p (two bits for pulls) per pin."""
    values = [ctypes.c_uint8() for _ in range(3)]
    assert _bus.zqtest_gpio_state(port, *[ctypes.byref(v) for v in values]) == 0
    return tuple(v.value for v in values)
