# SPDX-License-Identifier: MIT
"""Script ZQ312 USB 3 bridge chips from Python.

>>> import zq312
>>> zq312.devices()
[DeviceInfo(index=0, serial='ZQ0001', product='ZQ312 Bridge', ...)]
>>> with zq312.open(serial="ZQ0001") as dev:
...     record = dev.read_config()          # the record as zq312ctl's JSON form
...     dev.gpio.output(0, True)
...     data = dev.memory[0x1000:0x1100]

FIFO data goes straight into numpy arrays (or any writable buffer):

>>> with zq312.open(index=0, fifo=True) as dev:
...     dev.fifo.write(pattern)
...     dev.fifo.readinto(received)

Every failure raises :class:`ZQError`, whose ``name`` is the library's status name.
Time-outs are in seconds. Calls that wait release the interpreter lock.
"""

from .device import Device, open
from .errors import Status, ZQError, ZQTimeoutError
from .events import HotplugEvent, Notification, Subscription, events_dropped, hotplug
from .fifo import Fifo
from .gpio import Gpio, Pull
from .library_info import driver_version, libusb_version, set_debug
from .listing import DeviceInfo, Speed, devices
from .memory import Memory
from .provision import provision
from .record import RecordError, record_from_dict, record_from_json, record_to_dict, record_to_json

__version__ = "1.0.0"

__all__ = [
    "Device", "DeviceInfo", "Fifo", "Gpio", "HotplugEvent", "Memory", "Notification", "Pull", "RecordError",
    "Speed", "Status", "Subscription", "ZQError", "ZQTimeoutError", "devices", "driver_version",
    "events_dropped", "hotplug", "libusb_version", "open", "provision", "record_from_dict", "record_from_json",
    "record_to_dict", "record_to_json", "set_debug",
]
