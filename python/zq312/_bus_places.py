# SPDX-License-Identifier: MIT
"""Where the listed chips sit on the USB bus: their paths such as ``"2-1"``.

The library reports each chip's ids and texts but not its place. The kernel shows every USB
device's place, ids and serial number in sysfs; reading them asks the chips for nothing. A
listed chip is matched to its USB device by vendor/product id and serial number; chips that
share both are told apart by the library's list order, which is the order of their device keys
(address in byte 0, the ports in bytes 1 to 6, the bus number minus one in byte 7).
"""

from __future__ import annotations

import os
import re
from dataclasses import dataclass

SYSFS_DEVICES = "/sys/bus/usb/devices"
_PATH = re.compile(r"^([1-9][0-9]{0,2})-([1-9][0-9]{0,2}(?:\.[1-9][0-9]{0,2}){0,6})$")


def parse_path(text: str) -> tuple[int, tuple[int, ...]]:
    """``"2-1.3"`` as (bus, ports); ValueError for anything but BUS-PORT[.PORT...] with numbers
    from 1 to 255 and at most 7 ports."""
    match = _PATH.match(text) if isinstance(text, str) else None
    if match is None:
        raise ValueError(f"{text!r} is not a USB path (expected BUS-PORT[.PORT...] such as 1-2.3)")
    bus = int(match.group(1))
    ports = tuple(int(p) for p in match.group(2).split("."))
    if bus > 255 or any(p > 255 for p in ports):
        raise ValueError(f"{text!r} is not a USB path (bus and ports are 1 to 255)")
    return bus, ports


def format_path(bus: int, ports: tuple[int, ...]) -> str:
    return f"{bus}-" + ".".join(str(p) for p in ports)


def key_path(key: int) -> tuple[int, tuple[int, ...]]:
    """(bus, ports) of a device key as the library's hotplug callback reports it."""
    ports = []
    for i in range(1, 7):
        port = (key >> (8 * i)) & 0xFF
        if port == 0:
            break
        ports.append(port)
    return ((key >> 56) & 0xFF) + 1, tuple(ports)


@dataclass(frozen=True)
class _Place:
    key: int
    path: str
    identity: tuple[int, str]


def _attribute(directory: str, name: str) -> str | None:
    try:
        with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as f:
            return f.readline().rstrip("\n")
    except OSError:
        return None


def _library_text(text: str) -> str:
    """The serial number as the library reports it: '?' for each UTF-16 unit beyond ASCII,
    at most 31 characters."""
    out = []
    for ch in text:
        out.append(ch if ord(ch) < 0x80 else ("??" if ord(ch) > 0xFFFF else "?"))
    return "".join(out)[:31]


def _places(root: str = SYSFS_DEVICES) -> list[_Place]:
    """The chip-like devices this process may open (the only ones the library lists), in key
    order."""
    try:
        names = os.listdir(root)
    except OSError:
        return []
    found = []
    for name in names:
        if ":" in name or name.startswith("."):
            continue  # interfaces are named bus-port:config.interface
        directory = os.path.join(root, name)
        if (_attribute(directory, "bDeviceClass"), _attribute(directory, "bDeviceSubClass"),
                _attribute(directory, "bDeviceProtocol"), _attribute(directory, "bcdDevice")) != \
                ("ef", "02", "01", "0001"):
            continue
        try:
            bus, ports = parse_path(name)
            bus_number = int(_attribute(directory, "busnum") or "0")
            address = int(_attribute(directory, "devnum") or "0")
            vid_pid = int(_attribute(directory, "idVendor") or "0", 16) << 16 | \
                int(_attribute(directory, "idProduct") or "0", 16)
        except ValueError:
            continue
        if not 1 <= address <= 255 or bus_number != bus or len(ports) > 6:
            continue
        if not os.access(f"/dev/bus/usb/{bus:03d}/{address:03d}", os.R_OK | os.W_OK):
            continue
        key = address | (bus - 1) << 56
        for i, port in enumerate(ports):
            key |= port << (8 * (i + 1))
        serial = _library_text(_attribute(directory, "serial") or "")
        found.append(_Place(key, name, (vid_pid, serial)))
    found.sort(key=lambda place: place.key)
    return found


def listed_paths(identities: list[tuple[int, str]]) -> list[str | None]:
    """The path of each listed chip, given the (vid_pid, serial) of each entry in list order;
    None where the place cannot be told with certainty."""
    paths: list[str | None] = [None] * len(identities)
    if not identities:
        return paths
    entries: dict[tuple[int, str], list[int]] = {}
    for position, identity in enumerate(identities):
        entries.setdefault(identity, []).append(position)
    devices: dict[tuple[int, str], list[str]] = {}
    for place in _places():
        devices.setdefault(place.identity, []).append(place.path)
    for identity, positions in entries.items():
        matching = devices.get(identity, [])
        if len(matching) != len(positions):
            continue
        for position, path in zip(positions, matching):
            paths[position] = path
    return paths
