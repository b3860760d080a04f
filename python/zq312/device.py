# SPDX-License-Identifier: MIT
"""Opening a device and what an open device offers."""

from __future__ import annotations

import ctypes
import threading
import atexit
import warnings
import weakref
from ctypes import byref, c_uint32, c_void_p
from typing import Any, Callable, Mapping

from ._bus_places import format_path, parse_path
from ._handle import HandleGuard
from ._library import (CONFIG_RECORD_SIZE, CONTROL_SETUP, DEVICE_DESCRIPTOR, MATCH_DESCRIPTION, MATCH_INDEX,
                       MATCH_SERIAL, TRANSFER_PARAMS, lib)
from ._native import helper
from .errors import Status, ZQError, check
from .events import Notification, Subscription, dispatcher, new_token, notification_route
from .fifo import Fifo
from .gpio import Gpio
from .listing import DeviceInfo, devices, info_of_handle
from .memory import Memory
from .record import record_from_dict, record_from_json, record_to_dict, record_to_json

# The library's transfer parameters are one table for the next open: setting them and opening
# must not interleave between threads.
_open_lock = threading.Lock()
_open_devices: "weakref.WeakSet[Device]" = weakref.WeakSet()


class Device:
    """An open ZQ312. Use it as a context manager, or call :meth:`close`."""

    def __init__(self, handle: int, info: DeviceInfo | None, fifo: bool):
        self._guard = HandleGuard(handle)
        self.info = info
        self.gpio = Gpio(self)
        self.memory = Memory(self)
        self._fifo = Fifo(self) if fifo else None
        self._notify_lock = threading.Lock()
        self._notify_token: int | None = None
        self._notify_subscriptions: list[Subscription] = []
        _open_devices.add(self)

    # --- life ---------------------------------------------------------------------------------

    @property
    def closed(self) -> bool:
        return self._guard.closed

    def close(self) -> None:
        """Closes the device. Waits for calls of other threads that are under way (at most a
        fraction of a second each); later calls raise ZQError(ZQ_BAD_HANDLE)."""
        with self._notify_lock:
            subscriptions, self._notify_subscriptions = self._notify_subscriptions, []
        for subscription in subscriptions:
            subscription.close()
        handle = self._guard.begin_close()
        if handle is None:
            return
        _open_devices.discard(self)
        token, self._notify_token = self._notify_token, None
        status = lib.ZQ_Close(handle)  # stops the notification transfer before it returns
        if token is not None:
            dispatcher.remove(token)
        check(status, "ZQ_Close")

    def __enter__(self) -> "Device":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_guard", None) is not None and not self._guard.closed:
            warnings.warn(f"zq312: {self!r} was not closed", ResourceWarning, stacklevel=2)
            try:
                self.close()
            except Exception:
                pass

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        who = f"serial {self.info.serial!r}" if self.info else "unlisted"
        return f"<zq312.Device {who} {state}>"

    @property
    def serial(self) -> str | None:
        return self.info.serial if self.info else None

    @property
    def product(self) -> str | None:
        return self.info.product if self.info else None

    # --- configuration record -----------------------------------------------------------------

    def read_config(self, raw: bool = False) -> dict | bytes:
        """The chip's configuration record as a dict in zq312ctl's JSON form, or with ``raw``
        its bytes (exactly record_length of them)."""
        image = (ctypes.c_uint8 * CONFIG_RECORD_SIZE)()
        with self._guard.use("ZQ_GetChipConfiguration") as handle:
            check(lib.ZQ_GetChipConfiguration(handle, image), "ZQ_GetChipConfiguration")
        length = image[0] | image[1] << 8
        data = bytes(image)[:length]
        return data if raw else record_to_dict(data)

    def write_config(self, record: Mapping[str, Any] | str | bytes | bytearray | memoryview) -> None:
        """Writes a configuration record to the chip: a dict in the JSON form, a JSON text, or
        raw record bytes. The record is checked by the codec first; a malformed one raises
        :class:`zq312.RecordError` and nothing is sent."""
        if isinstance(record, Mapping):
            image = record_from_dict(record)
        elif isinstance(record, str):
            image = record_from_json(record)
        else:
            image = bytes(record)
            record_to_json(image)  # refuses a bad length word
        buffer = (ctypes.c_uint8 * CONFIG_RECORD_SIZE).from_buffer_copy(image.ljust(CONFIG_RECORD_SIZE, b"\0"))
        with self._guard.use("ZQ_SetChipConfiguration") as handle:
            check(lib.ZQ_SetChipConfiguration(handle, buffer), "ZQ_SetChipConfiguration")

    # --- identity -------------------------------------------------------------------------------

    def firmware_version(self) -> tuple[int, int, int]:
        """The chip firmware's (major, minor, patch)."""
        version = c_uint32()
        with self._guard.use("ZQ_GetFirmwareVersion") as handle:
            check(lib.ZQ_GetFirmwareVersion(handle, byref(version)), "ZQ_GetFirmwareVersion")
        return version.value >> 24, (version.value >> 16) & 0xFF, version.value & 0xFFFF

    def device_descriptor(self) -> dict[str, int]:
        """The USB device descriptor's fields."""
        descriptor = DEVICE_DESCRIPTOR()
        with self._guard.use("ZQ_GetDeviceDescriptor") as handle:
            check(lib.ZQ_GetDeviceDescriptor(handle, byref(descriptor)), "ZQ_GetDeviceDescriptor")
        return {name: getattr(descriptor, name) for name, _ in DEVICE_DESCRIPTOR._fields_}

    def control_transfer(self, request_type: int, request: int, value: int = 0, index: int = 0,
                         data: bytes | int = 0) -> bytes:
        """A control request on the default endpoint. For a request to the device (bit 7 of
        ``request_type`` set) ``data`` is the number of bytes to read and the bytes read are
        returned; otherwise ``data`` is the bytes to send."""
        if request_type & 0x80:
            if not isinstance(data, int):
                raise TypeError("give the number of bytes to read")
            buffer = ctypes.create_string_buffer(data)
            length = data
        else:
            payload = bytes(data) if not isinstance(data, int) else b""
            buffer = ctypes.create_string_buffer(payload, len(payload))
            length = len(payload)
        if length > 0xFFFF:
            raise ValueError("a control request carries at most 65535 bytes")
        setup = CONTROL_SETUP(request_type, request, value, index, length)
        moved = c_uint32()
        with self._guard.use("ZQ_ControlTransfer") as handle:
            check(lib.ZQ_ControlTransfer(handle, setup, buffer, length, byref(moved)), "ZQ_ControlTransfer")
        return buffer.raw[:length] if request_type & 0x80 else b""

    # --- FIFO -----------------------------------------------------------------------------------

    @property
    def fifo(self) -> Fifo:
        """The FIFO channel; the device must have been opened with ``fifo=True``."""
        if self._fifo is None:
            raise ZQError(Status.ZQ_BAD_ARGUMENT, "the device was not opened in FIFO mode: zq312.open(..., fifo=True)")
        return self._fifo

    # --- notifications --------------------------------------------------------------------------

    def notifications(self, callback: Callable[[Notification], None] | None = None) -> Subscription:
        """Subscribes to the chip's notifications: each calls ``callback`` (on the module's
        dispatcher thread) or, without a callback, is returned by the subscription's ``get``
        and iteration. Closing the device closes its subscriptions."""
        with self._notify_lock:
            subscription = Subscription(callback, lambda: self._unsubscribe(subscription))
            if self._notify_token is None:
                token = new_token()
                dispatcher.add(token, notification_route(self._notify_subscriptions, self))
                with self._guard.use("ZQ_SetNotificationCallback") as handle:
                    status = lib.ZQ_SetNotificationCallback(handle, helper.zqpy_notification_callback, token)
                if status != Status.ZQ_SUCCESS:
                    dispatcher.remove(token)
                    check(status, "ZQ_SetNotificationCallback")
                self._notify_token = token
            self._notify_subscriptions.append(subscription)
        return subscription

    def _unsubscribe(self, subscription: Subscription) -> None:
        with self._notify_lock:
            if subscription in self._notify_subscriptions:
                self._notify_subscriptions.remove(subscription)


def _transfer_params(fifo: bool | int, buffer_size: int | None, buffer_count: int | None,
                     urb_count: int | None, end_read_on_short: bool) -> TRANSFER_PARAMS:
    params = TRANSFER_PARAMS()
    params.wStructSize = ctypes.sizeof(TRANSFER_PARAMS)
    params.fifo_mode = (1 if fifo is True else int(fifo)) & 0xFFFFFFFF
    params.end_read_on_short = 1 if end_read_on_short else 0
    for block in (params.in_params, params.out_params):
        if buffer_size is not None:
            if not 512 <= buffer_size < 1 << 32:
                raise ValueError("buffer_size must be at least 512 bytes")
            block.buf_size = buffer_size
        if buffer_count is not None:
            if not 2 <= buffer_count <= 0xFFFF:
                raise ValueError("buffer_count must lie between 2 and 65535")
            block.buf_count = buffer_count
        if urb_count is not None:
            if not 2 <= urb_count <= 0xFF:
                raise ValueError("urb_count must lie between 2 and 255")
            block.urb_count = urb_count
    return params


def open(serial: str | None = None, index: int | None = None, *, description: str | None = None,
         path: str | None = None, fifo: bool | int = False, buffer_size: int | None = None,
         buffer_count: int | None = None, urb_count: int | None = None,
         end_read_on_short: bool = False) -> Device:
    """Opens a ZQ312 by serial number, by list position, by product description or by its
    place on the USB bus (``path="2-1.3"``, as ``DeviceInfo.path`` and ``lsusb -t`` show it);
    the first device when none is given.

    ``fifo=True`` opens it in FIFO mode, with the FIFO channel at ``dev.fifo`` (an int is sent
    to the chip as the FIFO mode word instead of 1). ``buffer_size``, ``buffer_count`` and
    ``urb_count`` size each pipe's buffer pool (library defaults: 32 KiB, 256, 8)."""
    chosen = [name for name, value in (("serial", serial), ("index", index), ("description", description),
                                       ("path", path)) if value is not None]
    if len(chosen) > 1:
        raise TypeError(f"open by one of serial, index, description or path, not {' and '.join(chosen)}")
    if path is not None:
        return _open_at(path, fifo, buffer_size, buffer_count, urb_count, end_read_on_short)
    if serial is not None:
        identifier, flags = ctypes.c_char_p(serial.encode("ascii")), MATCH_SERIAL
    elif description is not None:
        identifier, flags = ctypes.c_char_p(description.encode("ascii")), MATCH_DESCRIPTION
    else:
        position = 0 if index is None else int(index)
        if position < 0:
            raise ValueError("a list position cannot be negative")
        identifier, flags = c_void_p(position), MATCH_INDEX
    handle = c_void_p()
    with _open_lock:
        if fifo:
            params = _transfer_params(fifo, buffer_size, buffer_count, urb_count, end_read_on_short)
            check(lib.ZQ_SetTransferParams(byref(params), 0), "ZQ_SetTransferParams")
        status = lib.ZQ_Create(identifier, flags, byref(handle))
        if status != Status.ZQ_SUCCESS and fifo:
            # A table the open did not take would apply to the next open: replace it by a plain one.
            plain = TRANSFER_PARAMS(wStructSize=ctypes.sizeof(TRANSFER_PARAMS))
            lib.ZQ_SetTransferParams(byref(plain), 0)
        which = f"serial {serial!r}" if serial is not None else (
            f"description {description!r}" if description is not None else f"index {identifier.value or 0}")
        check(status, "ZQ_Create", f"cannot open the device with {which}")
        info = info_of_handle(handle.value)
    return Device(handle.value, info, bool(fifo))


def _open_at(path: str, fifo: bool | int, buffer_size: int | None, buffer_count: int | None,
             urb_count: int | None, end_read_on_short: bool) -> Device:
    """Opens the chip at a USB path. The library opens by list position; a chip that comes or
    goes in between shifts the positions, so the opened chip's place is checked, and the open
    is tried again (a few times) when it is not the chip asked for."""
    wanted = format_path(*parse_path(path))
    for _ in range(3):
        found = [d for d in devices() if d.path == wanted]
        if not found:
            raise ZQError(Status.ZQ_NO_SUCH_DEVICE, f"no chip at USB path {wanted}", function="ZQ_Create")
        device = open(index=found[0].index, fifo=fifo, buffer_size=buffer_size, buffer_count=buffer_count,
                      urb_count=urb_count, end_read_on_short=end_read_on_short)
        if device.info is not None and device.info.path == wanted:
            return device
        device.close()
    raise ZQError(Status.ZQ_NO_SUCH_DEVICE, f"the chip at USB path {wanted} could not be told apart while "
                  "chips came and went", function="ZQ_Create")


def _close_all() -> None:
    for device in list(_open_devices):
        try:
            device.close()
        except Exception:
            pass


atexit.register(_close_all)
