# SPDX-License-Identifier: MIT
"""dev.fifo.stream against a chip whose IN endpoint streams a counting byte pattern
(zq312-virtual --pattern)."""

import numpy as np

import zq312


def test_stream_delivers_the_counting_pattern_in_order():
    with zq312.open(index=0, fifo=True) as dev:
        total = 5 * (1 << 20) + 17
        received = np.concatenate([np.frombuffer(c, dtype=np.uint8).copy()
                                   for c in dev.fifo.stream(1 << 20, total, timeout=30)])
    expected = (np.arange(total) % 256).astype(np.uint8)
    assert received.size == total
    assert np.array_equal(received, expected)
