# SPDX-License-Identifier: MIT
"""Chip notifications through dev.notifications (in-process virtual bus)."""

import pytest

import virtual_bus  # noqa: F401  (first: the bus must exist before the library starts)
import zq312
from conftest import eventually
from zq312 import Notification

WAIT = 30
VALID = bytes([0xEF, 0xBE, 0xAD, 0xDE])  # 0xDEADBEEF, little-endian

virtual_bus.plug(1)
virtual_bus.plug(2)


@pytest.fixture
def dev():
    with zq312.open(serial="ZQ0001") as device:
        yield device


def test_a_notification_reaches_the_iterator_with_its_device(dev):
    with dev.notifications() as notes:
        virtual_bus.notify(1, VALID)
        note = notes.get(timeout=WAIT)
    assert isinstance(note, Notification)
    assert note.kind == 2 and note.device is dev


def test_invalid_messages_are_dropped_and_later_ones_still_come(dev):
    with dev.notifications() as notes:
        virtual_bus.notify(1, bytes([0xDE, 0xAD, 0xBE, 0xEF]))
        virtual_bus.notify(1, VALID[:3])
        virtual_bus.notify(1, VALID)
        assert notes.get(timeout=WAIT).kind == 2
        with pytest.raises(TimeoutError):
            notes.get(timeout=0.5)


def test_each_subscription_hears_each_notification_once_and_in_order(dev):
    heard = []
    with dev.notifications(heard.append), dev.notifications() as notes:
        for _ in range(200):
            virtual_bus.notify(1, VALID)
        received = [notes.get(timeout=WAIT) for _ in range(200)]
        assert eventually(lambda: len(heard) == 200, WAIT)
    assert all(n.device is dev for n in received + heard)
    assert zq312.events_dropped() == 0


def test_notifications_go_to_the_device_that_received_them(dev):
    with zq312.open(serial="ZQ0002") as other, other.notifications() as other_notes, \
            dev.notifications() as notes:
        virtual_bus.notify(2, VALID)
        assert other_notes.get(timeout=WAIT).device is other
        virtual_bus.notify(1, VALID)
        assert notes.get(timeout=WAIT).device is dev
        with pytest.raises(TimeoutError):
            other_notes.get(timeout=0.5)


def test_closing_the_device_ends_its_subscriptions():
    device = zq312.open(serial="ZQ0001")
    notes = device.notifications()
    device.close()
    assert notes.closed
    with pytest.raises(StopIteration):
        next(notes)


def test_a_later_open_of_the_chip_hears_only_its_own_notifications():
    with zq312.open(serial="ZQ0001") as first, first.notifications() as notes:
        virtual_bus.notify(1, VALID)
        assert notes.get(timeout=WAIT).device is first
    with zq312.open(serial="ZQ0001") as second, second.notifications() as notes:
        virtual_bus.notify(1, VALID)
        assert notes.get(timeout=WAIT).device is second
