# SPDX-License-Identifier: MIT
"""The FIFO channel: bulk data to and from the chip's parallel FIFO.

Data moves straight between the caller's buffer and the library's pipe buffers: ``readinto``
and ``write`` take any object with the buffer protocol (bytearray, memoryview, numpy arrays)
and copy nothing on the Python side. Every call releases the interpreter lock while it waits,
so a writer thread and a reader thread run side by side.
"""

from __future__ import annotations

import ctypes
from ctypes import byref, c_uint32
from typing import TYPE_CHECKING, Any, Iterator

from ._buffers import pinned
from ._library import lib
from ._timeouts import IdleLimit
from .errors import Status, ZQTimeoutError, error_for

if TYPE_CHECKING:
    from .device import Device

FIFO_CHANNEL = 4
# The most one library call moves (its length is 32 bits).
_CALL_BYTES = 1 << 30


class Fifo:
    """``dev.fifo`` of a device opened with ``fifo=True``."""

    def __init__(self, device: "Device"):
        self._device = device

    def _transfer(self, function, name: str, address: int, size: int, timeout: float | None) -> int:
        """Moves ``size`` bytes in library calls of at most one slice each; returns the count,
        short when ``timeout`` passed without progress after something had moved."""
        limit = IdleLimit(timeout)
        done = 0
        while done < size:
            wait = limit.next_wait_ms()
            if wait is None:
                break
            moved = c_uint32()
            with self._device._guard.use(name) as handle:
                status = function(handle, FIFO_CHANNEL, ctypes.c_void_p(address + done),
                                  min(size - done, _CALL_BYTES), byref(moved), wait)
            done += moved.value
            if moved.value:
                limit.progressed()
            if status not in (Status.ZQ_SUCCESS, Status.ZQ_TIMED_OUT):
                raise error_for(status, f"after {done} bytes", function=name, transferred=done)
        if done == 0 and size > 0:
            raise ZQTimeoutError(Status.ZQ_TIMED_OUT, "nothing moved within the time-out", function=name)
        return done

    def write(self, buffer: Any, timeout: float | None = 1.0) -> int:
        """Queues the whole buffer for sending; returns the bytes queued.

        ``timeout`` is how many seconds the call may wait for free pipe buffers without
        progress (None: no limit). If it passes after part of the data was queued, the count is
        short; with nothing queued ZQError(ZQ_TIMED_OUT) is raised."""
        with pinned(buffer, writable=False) as (address, size):
            return self._transfer(lib.ZQ_WritePipeEx, "ZQ_WritePipeEx", address, size, timeout)

    def readinto(self, buffer: Any, timeout: float | None = 1.0) -> int:
        """Fills a writable buffer (bytearray, memoryview, a contiguous numpy array of any
        dtype) with received data; returns the bytes read.

        Reads until the buffer is full. ``timeout`` is how many seconds it may wait without
        any data arriving (None: no limit); if it passes after some data came, the count is
        short; with nothing read ZQError(ZQ_TIMED_OUT) is raised."""
        with pinned(buffer, writable=True) as (address, size):
            return self._transfer(lib.ZQ_ReadPipeEx, "ZQ_ReadPipeEx", address, size, timeout)

    def read(self, size: int, timeout: float | None = 1.0) -> bytes:
        """Up to ``size`` received bytes (as :meth:`readinto`)."""
        data = bytearray(size)
        count = self.readinto(data, timeout)
        del data[count:]
        return bytes(data)

    def stream(self, chunk: int, total: int | None = None, *, timeout: float | None = 1.0,
               reuse: bool = False) -> Iterator[memoryview]:
        """Yields received data in pieces of ``chunk`` bytes (the last may be shorter).

        With ``total`` it ends after that many bytes and raises ZQError(ZQ_TIMED_OUT) when the
        data stops coming; without, it ends when nothing arrived for ``timeout`` seconds.
        Each piece is a fresh memoryview (wrap it with ``numpy.frombuffer`` at no cost); with
        ``reuse`` every piece is the same memory, overwritten by the next one."""
        if chunk <= 0:
            raise ValueError("the chunk size must be positive")
        shared = memoryview(bytearray(chunk)) if reuse else None
        received = 0
        while total is None or received < total:
            want = chunk if total is None else min(chunk, total - received)
            view = shared if shared is not None else memoryview(bytearray(chunk))
            try:
                count = self.readinto(view[:want], timeout)
            except ZQTimeoutError:
                if total is None:
                    return
                raise
            received += count
            yield view[:count]

    def _queue_status(self, function, name: str) -> int:
        queued = c_uint32()
        with self._device._guard.use(name) as handle:
            status = function(handle, FIFO_CHANNEL, byref(queued))
        if status != Status.ZQ_SUCCESS:
            raise error_for(status, function=name)
        return queued.value

    @property
    def received_bytes(self) -> int:
        """Bytes received and not read yet."""
        return self._queue_status(lib.ZQ_GetReadQueueStatus, "ZQ_GetReadQueueStatus")

    @property
    def unsent_bytes(self) -> int:
        """Bytes queued by writes whose sending has not completed."""
        return self._queue_status(lib.ZQ_GetWriteQueueStatus, "ZQ_GetWriteQueueStatus")
