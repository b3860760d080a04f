# SPDX-License-Identifier: MIT
"""zq312.hotplug against chips plugged and unplugged in this process (in-process virtual bus)."""

import threading

import pytest

import virtual_bus  # noqa: F401  (first: the bus must exist before the library starts)
import zq312
from conftest import eventually
from zq312 import HotplugEvent, ZQError

SETTLE = 30  # seconds to wait for an event; arrivals settle for 0.8 s, more on a loaded machine


@pytest.fixture
def bus():
    plugged = []

    def plug(port):
        plugged.append(port)
        return virtual_bus.plug(port)

    def unplug(port):
        plugged.remove(port)
        virtual_bus.unplug(port)

    yield plug, unplug
    for port in list(plugged):
        virtual_bus.unplug(port)
    assert eventually(lambda: zq312.devices() == [])


def serials():
    return [d.serial for d in zq312.devices()]


def test_new_subscription_hears_of_each_listed_chip_that_is_not_open(bus):
    plug, _ = bus
    plug(1)
    plug(2)
    assert serials() == ["ZQ0001", "ZQ0002"]
    with zq312.open(serial="ZQ0001"), zq312.hotplug() as events:
        event = events.get(timeout=SETTLE)
        assert isinstance(event, HotplugEvent)
        assert event.arrived and event.device.serial == "ZQ0002"
        assert event.port_path == (2,) and event.address == 3
        with pytest.raises(TimeoutError):
            events.get(timeout=1)  # the open chip is not announced


def test_arrival_and_removal_reach_the_iterator_and_the_list(bus):
    plug, unplug = bus
    with zq312.hotplug() as events:
        plug(3)
        arrival = events.get(timeout=SETTLE)
        assert (arrival.arrived, arrival.device.serial, arrival.device.product) == (True, "ZQ0003", "ZQ312 Bridge")
        assert arrival.port_path == (3,) and arrival.address == 4
        assert arrival.device.speed is zq312.Speed.SUPER
        assert serials() == ["ZQ0003"]
        unplug(3)
        removal = events.get(timeout=SETTLE)
        assert (removal.arrived, removal.key, removal.device.serial) == (False, arrival.key, "ZQ0003")
        assert serials() == []


def test_callbacks_run_until_their_subscription_closes(bus):
    plug, _ = bus
    heard = []
    with zq312.hotplug() as witness:
        callback = zq312.hotplug(heard.append)
        plug(4)
        assert witness.get(timeout=SETTLE).device.serial == "ZQ0004"
        assert eventually(lambda: len(heard) == 1, SETTLE)
        assert heard[0].arrived and heard[0].device.serial == "ZQ0004"
        callback.close()
        plug(5)
        assert witness.get(timeout=SETTLE).device.serial == "ZQ0005"
        assert [e.device.serial for e in heard] == ["ZQ0004"]


def test_a_callback_that_raises_does_not_stop_later_events(bus):
    plug, _ = bus
    heard = []

    def callback(event):
        heard.append(event.device.serial)
        if len(heard) == 1:
            raise RuntimeError("bench script bug")

    with zq312.hotplug(callback):
        plug(6)
        assert eventually(lambda: heard == ["ZQ0006"], SETTLE)
        plug(7)
        assert eventually(lambda: heard == ["ZQ0006", "ZQ0007"], SETTLE)


def test_concurrent_subscriptions_each_get_every_event_up_to_the_slot_limit(bus):
    plug, _ = bus
    subscriptions = [zq312.hotplug() for _ in range(16)]
    try:
        with pytest.raises(ZQError):
            zq312.hotplug()
        subscriptions.pop().close()  # frees a slot
        subscriptions.append(zq312.hotplug())
        plug(8)
        for subscription in subscriptions:
            assert subscription.get(timeout=SETTLE).device.serial == "ZQ0008"
    finally:
        for subscription in subscriptions:
            subscription.close()


def test_closing_a_subscription_ends_its_iteration(bus):
    seen = []
    events = zq312.hotplug()
    thread = threading.Thread(target=lambda: seen.extend(events))
    thread.start()
    events.close()
    thread.join(timeout=SETTLE)
    assert not thread.is_alive()
    assert seen == []
    with pytest.raises(StopIteration):
        next(events)
