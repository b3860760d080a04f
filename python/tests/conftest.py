# SPDX-License-Identifier: MIT
"""Shared helpers of the Python package's tests.

Every suite runs against virtual chips: served by zq312-virtual (chip i has serial ZQ000<i+1>)
or plugged in process through virtual_bus.py.
"""

import os
import subprocess
import time


def eventually(condition, limit=10.0, step=0.02):
    """Waits up to ``limit`` seconds for ``condition()`` to hold; returns its last value."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


def zq312ctl(*arguments):
    """Runs zq312ctl (against the same virtual chips) and returns its standard output."""
    result = subprocess.run([os.environ["ZQ312CTL"], *arguments], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, f"zq312ctl {' '.join(arguments)} failed: {result.stderr}"
    return result.stdout

