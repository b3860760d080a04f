# SPDX-License-Identifier: MIT
"""Status codes of the zq312 library and the exception that carries them."""

from __future__ import annotations

import enum

from ._library import lib


class Status(enum.IntEnum):
    """The status codes the library returns."""

    ZQ_SUCCESS = 0
    ZQ_BAD_HANDLE = 1
    ZQ_NO_SUCH_DEVICE = 2
    ZQ_OPEN_FAILED = 3
    ZQ_IO_FAILED = 4
    ZQ_BAD_ARGUMENT = 6
    ZQ_UNSUPPORTED = 17
    ZQ_TIMED_OUT = 19
    ZQ_ABORTED = 20
    ZQ_STALLED = 21
    ZQ_DEVICE_BUSY = 27
    ZQ_NO_ACCESS = 28
    ZQ_FORKED_CHILD = 29
    ZQ_DEVICE_GONE = 30
    ZQ_INTERNAL_FAILURE = 32


def _known(status: int) -> bool:
    return lib.ZQ_GetStatusName(int(status) & 0xFFFFFFFF) != b"ZQ_UNKNOWN_STATUS"


def status_name(status: int) -> str:
    """The library's name of a status code ("ZQ_TIMED_OUT"), or "ZQ_STATUS_<n>" for a value the
    library does not know (the number kept, so it can be looked up)."""
    if not _known(status):
        return f"ZQ_STATUS_{int(status)}"
    return lib.ZQ_GetStatusName(int(status) & 0xFFFFFFFF).decode("ascii")


def status_text(status: int) -> str:
    """The library's plain sentence for a status code, for every value."""
    return lib.ZQ_GetStatusText(int(status) & 0xFFFFFFFF).decode("utf-8")


class ZQError(Exception):
    """A call of the zq312 library failed.

    ``status`` is the library's status code (a :class:`Status` where the value has a name),
    ``name`` its name such as ``"ZQ_TIMED_OUT"``, ``text`` the library's sentence for it,
    ``function`` the library function that reported it and ``transferred`` the bytes moved
    before the failure (data calls only).
    """

    def __init__(self, status: int, message: str | None = None, *, function: str | None = None,
                 transferred: int = 0):
        try:
            self.status: int = Status(status)
        except ValueError:
            self.status = int(status)
        self.name = status_name(status)
        self.text = status_text(status)
        self.function = function
        self.transferred = transferred
        self.message = message
        super().__init__(self.name)

    def __str__(self) -> str:
        text = f"{self.name} ({int(self.status)})"
        if self.function:
            text = f"{self.function}: {text}"
        return f"{text}: {self.message or self.text}"

    def __repr__(self) -> str:
        return f"ZQError({self.name})"


class ZQTimeoutError(ZQError, TimeoutError):
    """ZQ_TIMED_OUT: nothing moved within the time-out. Also a built-in :class:`TimeoutError`."""


def error_for(status: int, message: str | None = None, *, function: str | None = None,
              transferred: int = 0) -> ZQError:
    """The exception for a status code: :class:`ZQTimeoutError` for ZQ_TIMED_OUT."""
    kind = ZQTimeoutError if status == Status.ZQ_TIMED_OUT else ZQError
    return kind(status, message, function=function, transferred=transferred)


def check(status: int, function: str, message: str | None = None) -> None:
    """Raises the exception for a status code other than ZQ_SUCCESS."""
    if status != Status.ZQ_SUCCESS:
        raise error_for(status, message, function=function)
