# SPDX-License-Identifier: MIT
"""dev.gpio against the chip's pin state (in-process virtual bus)."""

import pytest

import virtual_bus  # noqa: F401  (first: the bus must exist before the library starts)
import zq312
from zq312 import Pull

virtual_bus.plug(1)


@pytest.fixture
def dev():
    with zq312.open(index=0) as device:
        device.gpio.set_directions(0)
        device.gpio.write(0)
        for pin in range(3):
            device.gpio.set_pull(pin, Pull.DOWN)
        virtual_bus.set_external_levels(1, 0)
        yield device


def chip():
    directions, levels, pulls = virtual_bus.gpio_state(1)
    return {"directions": directions, "levels": levels, "pulls": pulls}


@pytest.mark.parametrize("pin", [0, 1, 2])
@pytest.mark.parametrize("level", [True, False])
def test_output_drives_one_pin_and_reads_back(dev, pin, level):
    dev.gpio.write(0b111)
    dev.gpio.set_directions(0)
    dev.gpio.output(pin, level)
    state = chip()
    assert state["directions"] == 1 << pin
    assert state["levels"] == (0b111 if level else 0b111 & ~(1 << pin))
    assert dev.gpio[pin] is level


@pytest.mark.parametrize("pin", [0, 1, 2])
@pytest.mark.parametrize("pull", list(Pull))
def test_pull_of_one_pin_leaves_the_others(dev, pin, pull):
    dev.gpio.set_pull(pin, pull)
    assert chip()["pulls"] == int(pull) << (2 * pin)


def test_input_with_pull_reads_the_external_level(dev):
    dev.gpio.output(1, True)
    dev.gpio.input(1, Pull.UP)
    state = chip()
    assert state["directions"] == 0 and state["pulls"] == int(Pull.UP) << 2
    virtual_bus.set_external_levels(1, 0b010)
    assert dev.gpio[1] is True and dev.gpio.read() == 0b010
    virtual_bus.set_external_levels(1, 0b000)
    assert dev.gpio[1] is False


def test_write_changes_only_the_masked_pins(dev):
    dev.gpio.set_directions(0b111)
    dev.gpio.write(0b101)
    dev.gpio.write(0b010, mask=0b011)
    assert chip()["levels"] == 0b110
    assert dev.gpio.read() == 0b110
    dev.gpio[2] = False
    assert chip()["levels"] == 0b010


@pytest.mark.parametrize("pin", [-1, 3])
def test_pins_that_do_not_exist_are_refused(dev, pin):
    with pytest.raises(IndexError):
        dev.gpio[pin]
    with pytest.raises(IndexError):
        dev.gpio.output(pin, True)
    assert len(dev.gpio) == 3
