# SPDX-License-Identifier: MIT
"""The FIFO channel looped back by the virtual chip (zq312-virtual, one chip): what goes out
on the OUT endpoint comes back on IN."""

import array
import threading

import numpy as np
import pytest

import zq312
from conftest import eventually
from zq312 import ZQError

MiB = 1 << 20
# Reads that expect data wait this long: the virtual chip is slow on a loaded machine.
PATIENCE = 30


@pytest.fixture
def dev():
    with zq312.open(index=0, fifo=True, buffer_size=256 * 1024, buffer_count=64) as device:
        yield device


def write_in_background(dev, data, timeout=PATIENCE):
    """Writes ``data`` on a thread of its own; returns a join function giving the count."""
    result = {}

    def run():
        try:
            result["count"] = dev.fifo.write(data, timeout=timeout)
        except BaseException as e:  # handed to the test thread
            result["error"] = e

    thread = threading.Thread(target=run)
    thread.start()

    def join():
        thread.join()
        if "error" in result:
            raise result["error"]
        return result["count"]

    return join


def test_64_mib_loopback_into_a_numpy_array_checked_element_by_element(dev):
    count = 64 * MiB // 4
    pattern = np.random.default_rng(312).integers(0, 2**32, count, dtype=np.uint32)
    pattern[::4096] = np.arange(0, count, 4096, dtype=np.uint32)  # positions, so a shift shows
    received = np.zeros(count, dtype=np.uint32)
    join = write_in_background(dev, pattern)
    got = dev.fifo.readinto(received, timeout=PATIENCE)
    assert join() == pattern.nbytes
    assert got == pattern.nbytes
    mismatches = np.flatnonzero(received != pattern)
    assert mismatches.size == 0, f"{mismatches.size} words differ, the first at word {mismatches[0]}"


@pytest.mark.parametrize("make", [
    bytearray,
    lambda n: memoryview(bytearray(n)),
    lambda n: np.zeros(n // 2, dtype=np.uint16),
    lambda n: np.zeros((n // 64, 8), dtype=np.float64),
    lambda n: array.array("B", bytes(n)),
], ids=["bytearray", "memoryview", "numpy-uint16", "numpy-2d-float64", "array"])
def test_readinto_takes_any_writable_buffer(dev, make):
    data = np.random.default_rng(5).integers(0, 256, 4096, dtype=np.uint8)
    target = make(4096)
    join = write_in_background(dev, data.tobytes())
    assert dev.fifo.readinto(target, timeout=PATIENCE) == 4096
    assert join() == 4096
    assert bytes(memoryview(target).cast("B")) == data.tobytes()


def test_readinto_a_slice_of_a_larger_array_fills_only_that_slice(dev):
    target = np.full(1000, 7, dtype=np.uint8)
    join = write_in_background(dev, bytes(range(100)))
    assert dev.fifo.readinto(target[200:300], timeout=PATIENCE) == 100
    join()
    assert bytes(target[200:300]) == bytes(range(100))
    assert (target[:200] == 7).all() and (target[300:] == 7).all()


@pytest.mark.parametrize("target", [
    b"read-only bytes",
    np.zeros(100, dtype=np.uint8)[::2],  # not contiguous
])
def test_readinto_refuses_buffers_it_cannot_fill_in_place(dev, target):
    with pytest.raises(BufferError):
        dev.fifo.readinto(target)


def test_nothing_received_within_the_timeout_raises_zq_timed_out(dev):
    with pytest.raises(ZQError) as caught:
        dev.fifo.readinto(bytearray(16), timeout=0.3)
    assert caught.value.name == "ZQ_TIMED_OUT"
    assert isinstance(caught.value, TimeoutError)
    assert caught.value.transferred == 0


def test_data_that_stops_coming_gives_a_short_count(dev):
    dev.fifo.write(b"x" * 1000)
    assert eventually(lambda: dev.fifo.received_bytes == 1000, PATIENCE)
    assert dev.fifo.readinto(bytearray(5000), timeout=0.5) == 1000


def test_a_waiting_read_lets_other_threads_run(dev, monkeypatch):
    # The reader waits inside one library call for data that only this (main) thread sends. If
    # the call held the interpreter lock the write could not run until the read had given up.
    monkeypatch.setattr(zq312._timeouts, "SLICE_SECONDS", PATIENCE)
    outcome = {}
    entered = threading.Event()

    def reader():
        entered.set()
        try:
            outcome["data"] = dev.fifo.read(64, timeout=PATIENCE)
        except ZQError as e:
            outcome["error"] = e

    thread = threading.Thread(target=reader)
    thread.start()
    entered.wait()
    assert dev.fifo.write(bytes(range(64))) == 64
    thread.join()
    assert outcome.get("data") == bytes(range(64)), outcome


def test_stream_yields_chunks_until_the_total(dev):
    data = np.random.default_rng(9).integers(0, 256, 3 * MiB + 123, dtype=np.uint8)
    join = write_in_background(dev, data)
    pieces = [np.frombuffer(chunk, dtype=np.uint8).copy()
              for chunk in dev.fifo.stream(MiB, data.size, timeout=PATIENCE)]
    join()
    assert [p.size for p in pieces] == [MiB, MiB, MiB, 123]
    assert np.array_equal(np.concatenate(pieces), data)


def test_stream_without_total_ends_when_the_data_stops(dev):
    dev.fifo.write(b"abc" * 1000)
    assert eventually(lambda: dev.fifo.received_bytes == 3000, PATIENCE)
    assert b"".join(bytes(c) for c in dev.fifo.stream(1024, timeout=0.5)) == b"abc" * 1000


def test_stream_with_reuse_hands_out_the_same_memory(dev):
    dev.fifo.write(b"a" * 10 + b"b" * 10)
    assert eventually(lambda: dev.fifo.received_bytes == 20, PATIENCE)
    chunks = dev.fifo.stream(10, 20, reuse=True)
    first = next(chunks)
    assert bytes(first) == b"a" * 10
    second = next(chunks)
    assert bytes(second) == b"b" * 10 and bytes(first) == b"b" * 10


def test_queue_status_counts_received_bytes_not_yet_read(dev):
    dev.fifo.write(b"q" * 5000)
    assert eventually(lambda: dev.fifo.received_bytes == 5000, PATIENCE)
    dev.fifo.read(5000)
    assert dev.fifo.received_bytes == 0


def test_fifo_of_a_device_opened_without_fifo_mode_is_refused():
    with zq312.open(index=0) as plain:
        with pytest.raises(ZQError) as caught:
            plain.fifo
        assert caught.value.name == "ZQ_BAD_ARGUMENT"


@pytest.mark.parametrize("options", [{"buffer_size": 100}, {"buffer_count": 1}, {"urb_count": 300}])
def test_pool_sizes_the_library_cannot_take_are_refused_before_opening(options):
    with pytest.raises(ValueError):
        zq312.open(index=0, fifo=True, **options)
    assert not zq312.devices()[0].in_use
