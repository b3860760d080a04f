# SPDX-License-Identifier: MIT
"""The chip's memory window through dev.memory (zq312-virtual, one chip)."""

import numpy as np
import pytest

import zq312


@pytest.fixture
def dev():
    with zq312.open(index=0) as device:
        yield device


@pytest.mark.parametrize("address, length", [
    (0x2000, 1),
    (0x2000, 512),
    (0x0000FF00, 1300),      # crosses a 64 KiB boundary: the window's upper address word changes
    (0x20000000, 70000),     # more than one library call
    (0xFFFFFFFF - 99, 100),  # ends at the last address
])
def test_what_is_written_reads_back(dev, address, length):
    data = np.random.default_rng(address).integers(0, 256, length, dtype=np.uint8)
    dev.memory.write(address, data)
    assert dev.memory.read(address, length) == data.tobytes()
    assert dev.memory[address:address + length] == data.tobytes()


def test_slices_and_single_bytes(dev):
    dev.memory[0x3000:0x3004] = b"\x11\x22\x33\x44"
    assert dev.memory[0x3001] == 0x22
    dev.memory[0x3001] = 0x99
    assert dev.memory[0x3000:0x3004] == b"\x11\x99\x33\x44"


def test_readinto_fills_a_numpy_array(dev):
    words = np.arange(256, dtype=np.uint32)
    dev.memory.write(0x4000, words)
    back = np.zeros(256, dtype=np.uint32)
    assert dev.memory.readinto(0x4000, back) == 1024
    assert np.array_equal(back, words)


@pytest.mark.parametrize("action, error", [
    (lambda m: m[0x10:0x20:2], ValueError),
    (lambda m: m[:0x20], ValueError),
    (lambda m: m.read(0xFFFFFFFF, 2), IndexError),
    (lambda m: m.write(-1, b"x"), IndexError),
    (lambda m: m.__setitem__(slice(0, 4), b"xy"), ValueError),
])
def test_ranges_the_window_cannot_serve_are_refused(dev, action, error):
    with pytest.raises(error):
        action(dev.memory)


def test_chip_crc_twice_releases_the_semaphore_each_time(dev):
    first = dev.memory.crc()
    assert 0 <= first <= 0xFFFF
    assert dev.memory.crc() == first
