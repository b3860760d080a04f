# SPDX-License-Identifier: MIT
"""dev.gpio under zq312-virtual: what a script sees of its own outputs and inputs (the pins'
state inside the chip is checked by the in-process test_gpio.py)."""

import pytest

import zq312
from zq312 import Pull


@pytest.mark.parametrize("levels", [0b000, 0b101, 0b010, 0b111])
def test_outputs_read_back_their_levels_and_inputs_read_low(levels):
    with zq312.open(index=0) as dev:
        dev.gpio.set_directions(0b111)
        dev.gpio.write(levels)
        assert dev.gpio.read() == levels
        assert [dev.gpio[p] for p in range(3)] == [bool(levels >> p & 1) for p in range(3)]
        dev.gpio.input(0, Pull.UP)
        assert dev.gpio.read() == levels & 0b110  # pin 0 now reads the (low) outside level


def test_levels_stay_with_the_chip_across_opens():
    with zq312.open(index=0) as dev:
        dev.gpio.output(2, True)
    with zq312.open(index=0) as dev:
        assert dev.gpio[2] is True
