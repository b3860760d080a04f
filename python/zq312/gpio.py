# SPDX-License-Identifier: MIT
"""The chip's three GPIO pins. Pin p is bit p of every mask and level word."""

from __future__ import annotations

import enum
from ctypes import byref, c_uint32
from typing import TYPE_CHECKING

from ._library import lib
from .errors import check

if TYPE_CHECKING:
    from .device import Device

PINS = 3
ALL_PINS = (1 << PINS) - 1


class Pull(enum.IntEnum):
    """A pin's pull setting (the record's pull-control codes)."""

    DOWN = 0  # 50K pull-down
    NONE = 1  # Hi-Z
    UP = 2    # 50K pull-up


def _pin_bit(pin: int) -> int:
    if not 0 <= pin < PINS:
        raise IndexError(f"GPIO pin {pin} does not exist (pins 0 to {PINS - 1})")
    return 1 << pin


class Gpio:
    """``dev.gpio``: read and drive the pins.

    >>> dev.gpio.output(0, True)     # pin 0 drives high
    >>> dev.gpio.input(1, Pull.UP)   # pin 1 reads, pulled up
    >>> dev.gpio[1]                  # its level
    """

    def __init__(self, device: "Device"):
        self._device = device

    def read(self) -> int:
        """The levels of all pins: bit p is pin p (an output reads back what it drives)."""
        levels = c_uint32()
        with self._device._guard.use("ZQ_ReadGPIO") as handle:
            check(lib.ZQ_ReadGPIO(handle, byref(levels)), "ZQ_ReadGPIO")
        return levels.value & 0xFF

    def write(self, levels: int, mask: int = ALL_PINS) -> None:
        """Sets the output levels of the pins in ``mask``."""
        with self._device._guard.use("ZQ_WriteGPIO") as handle:
            check(lib.ZQ_WriteGPIO(handle, mask & ALL_PINS, levels & ALL_PINS), "ZQ_WriteGPIO")

    def set_directions(self, outputs: int, mask: int = ALL_PINS) -> None:
        """Makes the pins in ``mask`` outputs where ``outputs`` has their bit set, inputs elsewhere."""
        with self._device._guard.use("ZQ_EnableGPIO") as handle:
            check(lib.ZQ_EnableGPIO(handle, mask & ALL_PINS, outputs & ALL_PINS), "ZQ_EnableGPIO")

    def set_pull(self, pin: int, pull: Pull) -> None:
        """Sets one pin's pull."""
        bit = _pin_bit(pin)
        codes = (int(Pull(pull)) & 3) << (2 * pin)
        with self._device._guard.use("ZQ_SetGPIOPull") as handle:
            check(lib.ZQ_SetGPIOPull(handle, bit, codes), "ZQ_SetGPIOPull")

    def output(self, pin: int, level: bool | None = None) -> None:
        """Makes a pin an output; with ``level`` its level is set first, so it never drives a
        stale level."""
        bit = _pin_bit(pin)
        if level is not None:
            self.write(bit if level else 0, bit)
        self.set_directions(bit, bit)

    def input(self, pin: int, pull: Pull | None = None) -> None:
        """Makes a pin an input, with ``pull`` when given."""
        bit = _pin_bit(pin)
        self.set_directions(0, bit)
        if pull is not None:
            self.set_pull(pin, pull)

    def __getitem__(self, pin: int) -> bool:
        return bool(self.read() & _pin_bit(pin))

    def __setitem__(self, pin: int, level: bool) -> None:
        bit = _pin_bit(pin)
        self.write(bit if level else 0, bit)

    def __len__(self) -> int:
        return PINS
