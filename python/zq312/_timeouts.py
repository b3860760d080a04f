# SPDX-License-Identifier: MIT
"""Time-outs in seconds, turned into the library's milliseconds."""

from __future__ import annotations

import math
import time

# The longest a single blocking library call may wait. Longer waits are made of several calls,
# so that a close from another thread and Ctrl-C are served promptly.
SLICE_SECONDS = 0.2


def milliseconds(seconds: float) -> int:
    """Whole milliseconds, rounded up so that a small positive time-out still waits."""
    if seconds < 0 or math.isnan(seconds):
        raise ValueError(f"a time-out cannot be {seconds!r}")
    return min(math.ceil(seconds * 1000), 2**31 - 1)


class IdleLimit:
    """How long a transfer may go without progress: ``timeout`` seconds (None: no limit).

    The first call is always made, so a time-out of 0 takes what is already there."""

    def __init__(self, timeout: float | None):
        if timeout is not None:
            milliseconds(timeout)  # validates
        self._timeout = timeout
        self._since = time.monotonic()
        self._first = True

    def progressed(self) -> None:
        self._since = time.monotonic()

    def next_wait_ms(self) -> int | None:
        """The wait for the next call in milliseconds, or None when the limit has passed."""
        first, self._first = self._first, False
        if self._timeout is None:
            return milliseconds(SLICE_SECONDS)
        left = self._timeout - (time.monotonic() - self._since)
        if left <= 0:
            return 0 if first else None
        return milliseconds(min(left, SLICE_SECONDS))
