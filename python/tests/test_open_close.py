# SPDX-License-Identifier: MIT
"""Opening and closing under zq312-virtual with two chips."""

import os
import re
import threading
import time

import pytest

import zq312
from zq312 import Status, ZQError


@pytest.mark.parametrize("selector, serial", [
    ({}, "ZQ0001"),
    ({"index": 0}, "ZQ0001"),
    ({"index": 1}, "ZQ0002"),
    ({"serial": "ZQ0002"}, "ZQ0002"),
    ({"description": "ZQ312 Bridge"}, "ZQ0001"),  # the first match in list order
])
def test_opens_the_chosen_chip(selector, serial):
    with zq312.open(**selector) as dev:
        assert dev.serial == serial
        assert dev.read_config()["record_length"] == 4064


@pytest.mark.parametrize("selector, status", [
    ({"index": 2}, "ZQ_NO_SUCH_DEVICE"),
    ({"serial": "ZQ9999"}, "ZQ_NO_SUCH_DEVICE"),
    ({"serial": "Z" * 33}, "ZQ_BAD_ARGUMENT"),
    ({"serial": ""}, "ZQ_BAD_ARGUMENT"),
    ({"description": "Another Bridge"}, "ZQ_NO_SUCH_DEVICE"),
])
def test_a_failed_open_raises_the_status_by_name(selector, status):
    with pytest.raises(ZQError) as caught:
        zq312.open(**selector)
    assert caught.value.name == status
    assert caught.value.status == Status[status]
    assert caught.value.function == "ZQ_Create"
    assert status in str(caught.value)


def test_more_than_one_selector_is_refused():
    with pytest.raises(TypeError):
        zq312.open(serial="ZQ0001", index=0)


def test_leaving_the_with_block_closes_and_later_calls_raise_bad_handle():
    with zq312.open(index=0) as dev:
        assert not dev.closed
    assert dev.closed
    assert not zq312.devices()[0].in_use
    with pytest.raises(ZQError) as caught:
        dev.read_config()
    assert caught.value.name == "ZQ_BAD_HANDLE"
    with pytest.raises(ZQError):
        dev.gpio.read()
    dev.close()  # a second close does nothing


def test_close_after_an_exception_in_the_with_block():
    with pytest.raises(RuntimeError):
        with zq312.open(index=0) as dev:
            raise RuntimeError("bench failed")
    assert dev.closed and not zq312.devices()[0].in_use


def test_both_chips_open_at_once_and_reopen_after_close():
    first, second = zq312.open(index=0), zq312.open(index=1)
    try:
        assert [d.in_use for d in zq312.devices()] == [True, True]
    finally:
        first.close()
        second.close()
    for _ in range(3):
        with zq312.open(serial="ZQ0001") as dev:
            assert dev.firmware_version() == (1, 4, 2)


def test_close_from_another_thread_ends_a_waiting_read_without_touching_the_closed_handle():
    dev = zq312.open(index=0, fifo=True)
    outcome = {}
    started = threading.Event()

    def reader():
        started.set()
        try:
            outcome["count"] = dev.fifo.readinto(bytearray(1 << 20), timeout=None)  # waits for ever
        except ZQError as e:
            outcome["error"] = e

    thread = threading.Thread(target=reader)
    thread.start()
    started.wait()
    time.sleep(0.5)  # lets the read get into the library (the outcome must be the same if not)
    dev.close()
    thread.join(timeout=60)
    assert not thread.is_alive(), "the read still waits after close"
    assert outcome.get("error") is not None and outcome["error"].name == "ZQ_BAD_HANDLE"
    assert not zq312.devices()[0].in_use


def test_every_status_of_the_library_has_its_name():
    with open(os.environ["ZQ312_HEADER"], encoding="utf-8") as header:
        text = header.read()
    # The status codes stand together, from ZQ_SUCCESS to ZQ_INTERNAL_FAILURE.
    block = text[text.index("#define ZQ_SUCCESS"):text.index("\n", text.index("#define ZQ_INTERNAL_FAILURE"))]
    defined = {name: int(value) for name, value in re.findall(r"^#define (ZQ_[A-Z_]+) (\d+)u", block, re.M)}
    assert {status.name: int(status) for status in Status} == defined


def test_errors_carry_the_library_s_name_and_sentence():
    for status in Status:
        error = ZQError(status)
        assert error.name == status.name
        assert error.text.endswith(".") and error.text in str(error)
    unknown = ZQError(7)
    assert unknown.name == "ZQ_STATUS_7" and unknown.text.endswith(".")
    assert len({ZQError(status).text for status in Status}) == len(Status)
