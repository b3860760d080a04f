# SPDX-License-Identifier: MIT
"""The guard around one library handle.

The library checks a handle against its list of open handles, but the pipe functions only test
it for null and a handle is never reference-counted: a call that races ZQ_Close may use a freed
object. The guard makes close wait until no call is under way and refuses new calls once
closing has begun. Blocking calls are made in short slices, so a close never waits long.
"""

from __future__ import annotations

import threading
from contextlib import contextmanager
from typing import Iterator

from .errors import Status, ZQError


class HandleGuard:
    def __init__(self, handle: int):
        self._handle = handle
        self._lock = threading.Condition()
        self._users = 0
        self._closing = False

    @property
    def closed(self) -> bool:
        return self._closing

    @contextmanager
    def use(self, function: str = "") -> Iterator[int]:
        """Yields the handle for one library call; ZQError(ZQ_BAD_HANDLE) once closing began."""
        with self._lock:
            if self._closing:
                raise ZQError(Status.ZQ_BAD_HANDLE, "the device is closed", function=function or None)
            self._users += 1
        try:
            yield self._handle
        finally:
            with self._lock:
                self._users -= 1
                if self._users == 0:
                    self._lock.notify_all()

    def begin_close(self) -> int | None:
        """Refuses new calls, waits for the calls under way and hands over the handle (None
        when another close already did)."""
        with self._lock:
            if self._closing:
                return None
            self._closing = True
            while self._users:
                self._lock.wait()
            return self._handle
