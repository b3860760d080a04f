# SPDX-License-Identifier: MIT
"""The configuration record in its JSON form, through the record module's own codec.

The dictionaries are exactly the JSON documents that ``zq312ctl read`` prints and
``zq312ctl write`` accepts: every named field by name, codes by their list text, the bytes the
record does not interpret as hex. Converting a record to a dictionary and back reproduces it
byte for byte.
"""

from __future__ import annotations

import ctypes
import json
from typing import Any, Mapping

from ._buffers import pinned
from ._library import CONFIG_RECORD_SIZE
from ._native import helper, take_text


class RecordError(ValueError):
    """A record image or a JSON document that the codec refuses; the message says why."""


def record_to_json(image: Any) -> str:
    """The JSON text of a record image (any bytes-like object; its length word says how much
    of it is the record)."""
    with pinned(image, writable=False) as (address, size):
        error = ctypes.c_void_p()
        text = helper.zq_record_to_json(ctypes.cast(address, ctypes.POINTER(ctypes.c_uint8)), size,
                                        ctypes.byref(error))
    reason = take_text(error.value)
    result = take_text(text)
    if result is None:
        raise RecordError(reason or "the record was refused")
    return result


def record_to_dict(image: Any) -> dict:
    """The record as a dictionary in the JSON form."""
    return json.loads(record_to_json(image))


def record_from_json(text: str | bytes) -> bytes:
    """The record image (exactly record_length bytes) that a JSON document describes."""
    if isinstance(text, str):
        text = text.encode("utf-8")
    image = (ctypes.c_uint8 * CONFIG_RECORD_SIZE)()
    length = ctypes.c_size_t()
    error = ctypes.c_void_p()
    ok = helper.zq_record_from_json(text, image, CONFIG_RECORD_SIZE, ctypes.byref(length), ctypes.byref(error))
    reason = take_text(error.value)
    if not ok:
        raise RecordError(reason or "the document was refused")
    return bytes(image)[: length.value]


def record_from_dict(record: Mapping[str, Any]) -> bytes:
    """The record image that a dictionary in the JSON form describes."""
    return record_from_json(json.dumps(record))
