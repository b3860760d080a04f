# SPDX-License-Identifier: MIT
"""Chips' places on the bus, under zq312-virtual with two chips on two buses: chip 1 at 1-1,
chip 2 at 2-1 (the same port on two host controllers)."""

import pytest

import zq312
from zq312 import HotplugEvent, ZQError


def test_listed_chips_carry_their_path_with_the_bus():
    found = zq312.devices()
    assert [(d.serial, d.path) for d in found] == [("ZQ0001", "1-1"), ("ZQ0002", "2-1")]


@pytest.mark.parametrize("path, serial", [("2-1", "ZQ0002"), ("1-1", "ZQ0001")])
def test_a_chip_opens_by_its_path(path, serial):
    with zq312.open(path=path) as dev:
        assert dev.serial == serial
        assert dev.info.path == path


def test_open_by_path_refuses_what_is_no_chip_there():
    with pytest.raises(ZQError) as caught:
        zq312.open(path="3-1")
    assert caught.value.name == "ZQ_NO_SUCH_DEVICE" and "3-1" in str(caught.value)
    for wrong in ("1", "1-0", "0-1", "1-2.", "1-256", "a-b"):
        with pytest.raises(ValueError):
            zq312.open(path=wrong)
    with pytest.raises(TypeError):
        zq312.open(path="1-1", serial="ZQ0001")


def test_hotplug_events_name_the_bus():
    with zq312.hotplug() as events:
        announced = {}
        for _ in range(2):
            event = events.get(timeout=30)
            announced[event.device.serial] = event
    assert {s: (e.bus, e.port_path, e.path, e.device.path) for s, e in announced.items()} == {
        "ZQ0001": (1, (1,), "1-1", "1-1"),
        "ZQ0002": (2, (1,), "2-1", "2-1"),
    }


def test_a_key_with_six_ports_keeps_the_bus_apart_from_the_ports():
    key = (4 - 1) << 56 | 0x060504030201 << 8 | 17  # bus 4, ports 1.2.3.4.5.6, address 17
    event = HotplugEvent(True, key, zq312.devices()[0])
    assert (event.bus, event.port_path, event.path, event.address) == (4, (1, 2, 3, 4, 5, 6), "4-1.2.3.4.5.6", 17)
