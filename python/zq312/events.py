# SPDX-License-Identifier: MIT
"""Notifications and hotplug events, as callbacks or as iterators.

The library reports both on its own threads. The module's native relay only queues them there;
one dispatcher thread of this module (a daemon thread, started with the first subscription)
takes them from the queue and hands them to the subscriptions. Callbacks therefore run on that
dispatcher thread, one at a time: a callback that blocks delays later events but never the
library.
"""

from __future__ import annotations

import atexit
import ctypes
import itertools
import logging
import queue
import threading
from dataclasses import dataclass
from typing import Any, Callable, Iterator

from ._bus_places import format_path, key_path
from ._library import lib
from ._native import EVENT, HOTPLUG_SLOTS, helper
from .errors import Status, ZQError
from .listing import DeviceInfo

log = logging.getLogger("zq312")

_tokens = itertools.count(1)


def new_token() -> int:
    """A number that identifies one event route (a subscription or a device)."""
    return next(_tokens)


@dataclass(frozen=True)
class HotplugEvent:
    """A device arrived (``arrived`` true) or left.

    ``key`` identifies where the device is plugged in: byte 0 is its bus address, bytes 1 to 6
    the port numbers from the root hub, byte 7 the bus number minus one; ``bus``, ``port_path``
    and ``path`` spell it out. ``device`` is the library's record of it (its ``index`` is -1: an
    event has no list position)."""

    arrived: bool
    key: int
    device: DeviceInfo

    @property
    def address(self) -> int:
        return self.key & 0xFF

    @property
    def bus(self) -> int:
        """The bus number, as ``lsusb`` shows it."""
        return key_path(self.key)[0]

    @property
    def port_path(self) -> tuple[int, ...]:
        """The port numbers from the root hub down, without the bus."""
        return key_path(self.key)[1]

    @property
    def path(self) -> str:
        """The place as the kernel names it, ``"2-1.3"``: what ``zq312.open(path=...)`` takes."""
        return format_path(*key_path(self.key))


@dataclass(frozen=True)
class Notification:
    """A notification from a chip (kind 2: the chip's event message). ``device`` is the
    :class:`~zq312.Device` that received it."""

    kind: int
    device: Any


class Subscription:
    """Events of one kind for one subscriber.

    With a callback, each event is passed to it on the dispatcher thread. Without, the
    subscription is an iterator: ``get(timeout)`` takes the next event, ``for e in sub`` runs
    until the subscription is closed. Close it (or leave its ``with`` block) to stop."""

    _END = object()

    def __init__(self, callback: Callable[[Any], None] | None, on_close: Callable[[], None]):
        self._callback = callback
        self._queue: queue.SimpleQueue = queue.SimpleQueue()
        self._on_close = on_close
        self._closed = False
        self._lock = threading.Lock()

    def _deliver(self, event: Any) -> None:
        if self._closed:
            return
        if self._callback is None:
            self._queue.put(event)
            return
        try:
            self._callback(event)
        except Exception:
            log.exception("zq312: an event callback raised")

    def get(self, timeout: float | None = None) -> Any:
        """The next event; TimeoutError when none came within ``timeout`` seconds,
        StopIteration once the subscription is closed and drained."""
        if self._callback is not None:
            raise TypeError("this subscription delivers to its callback")
        try:
            event = self._queue.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"no event within {timeout} s") from None
        if event is Subscription._END:
            self._queue.put(event)  # later gets end too
            raise StopIteration
        return event

    def __iter__(self) -> Iterator[Any]:
        return self

    def __next__(self) -> Any:
        return self.get()

    def close(self) -> None:
        with self._lock:
            if self._closed:
                return
            self._closed = True
        try:
            self._on_close()
        finally:
            self._queue.put(Subscription._END)

    @property
    def closed(self) -> bool:
        return self._closed

    def __enter__(self) -> "Subscription":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()


class _Dispatcher:
    """Takes events from the relay and routes them by token."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._routes: dict[int, Callable[[EVENT], None]] = {}
        self._thread: threading.Thread | None = None
        self._dropped = 0

    def add(self, token: int, route: Callable[[EVENT], None]) -> None:
        with self._lock:
            self._routes[token] = route
            if self._thread is None:
                helper.zqpy_start()
                self._thread = threading.Thread(target=self._run, name="zq312-events", daemon=True)
                self._thread.start()

    def remove(self, token: int) -> None:
        with self._lock:
            self._routes.pop(token, None)

    def _run(self) -> None:
        event = EVENT()
        while helper.zqpy_wait(ctypes.byref(event), -1) == 1:
            with self._lock:
                route = self._routes.get(event.token)
            dropped = helper.zqpy_dropped()
            if dropped != self._dropped:
                log.warning("zq312: %d events were dropped (the event queue was full)", dropped - self._dropped)
                self._dropped = dropped
            if route is not None:
                try:
                    route(event)
                except Exception:
                    log.exception("zq312: an event could not be delivered")

    def stop(self) -> None:
        with self._lock:
            thread, self._thread = self._thread, None
        if thread is not None:
            helper.zqpy_stop()
            thread.join()


dispatcher = _Dispatcher()


class _HotplugSlots:
    """The relay's distinct hotplug callbacks, one per registered subscription."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._free = list(range(HOTPLUG_SLOTS))
        self._subscriptions: dict[int, Subscription] = {}

    def subscribe(self, callback: Callable[[HotplugEvent], None] | None) -> Subscription:
        with self._lock:
            if not self._free:
                raise ZQError(Status.ZQ_BAD_ARGUMENT, f"at most {HOTPLUG_SLOTS} hotplug subscriptions at a time",
                              function="ZQ_SetHotplugCallback")
            slot = self._free.pop(0)
        function = helper.zqpy_hotplug_callback(slot)
        token = new_token()
        subscription = Subscription(callback, lambda: self._unsubscribe(slot, function, token))

        def route(event: EVENT) -> None:
            device = DeviceInfo.from_record(-1, event.info, format_path(*key_path(event.key)))
            subscription._deliver(HotplugEvent(bool(event.arrived), event.key, device))

        dispatcher.add(token, route)
        if lib.ZQ_SetHotplugCallback(function, token, 0) != 1:
            # The library keeps a client whose libusb registration failed: take it out again,
            # or it would stop the list's polling and block this slot.
            lib.ZQ_SetHotplugCallback(function, None, 1)
            dispatcher.remove(token)
            with self._lock:
                self._free.append(slot)
            raise ZQError(Status.ZQ_UNSUPPORTED, "the library refused the hotplug client (no hotplug support?)",
                          function="ZQ_SetHotplugCallback")
        with self._lock:
            self._subscriptions[token] = subscription
        return subscription

    def _unsubscribe(self, slot: int, function: int, token: int) -> None:
        lib.ZQ_SetHotplugCallback(function, None, 1)
        dispatcher.remove(token)  # a call already under way in the library is dropped by its token
        with self._lock:
            self._subscriptions.pop(token, None)
            self._free.append(slot)

    def close_all(self) -> None:
        with self._lock:
            subscriptions = list(self._subscriptions.values())
        for subscription in subscriptions:
            subscription.close()


hotplug_slots = _HotplugSlots()


def hotplug(callback: Callable[[HotplugEvent], None] | None = None) -> Subscription:
    """Subscribes to devices arriving and leaving.

    The library first announces every listed device that is not open (as arrivals), then each
    change: a removal at once, an arrival once the device has stayed for 0.8 s. While any
    subscription is open the device list follows these events instead of polling the bus.

    >>> with zq312.hotplug() as events:
    ...     event = events.get(timeout=10)
    """
    return hotplug_slots.subscribe(callback)


def notification_route(subscriptions: list[Subscription], device: Any) -> Callable[[EVENT], None]:
    def route(event: EVENT) -> None:
        note = Notification(event.kind, device)
        for subscription in list(subscriptions):
            subscription._deliver(note)

    return route


def events_dropped() -> int:
    """Events lost because the queue between the library and the dispatcher was full."""
    return helper.zqpy_dropped()


def _shutdown() -> None:
    hotplug_slots.close_all()
    dispatcher.stop()


atexit.register(_shutdown)
