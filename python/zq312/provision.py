# SPDX-License-Identifier: MIT
"""Programming a batch of boards: one record, each board its own serial number.

``zq312.provision()`` does what ``zq312ctl provision`` does and returns the same report (the
document ``zq312ctl provision --json`` prints, tools/schemas/zq312ctl-provision.schema.json).
"""

from __future__ import annotations

import copy
import datetime
import json
import os
from typing import Any, Iterable, Mapping

from ._bus_places import parse_path
from .device import Device, open as open_device
from .errors import Status, ZQError
from .listing import devices
from .record import RecordError, record_from_dict, record_from_json, record_to_dict

MAX_SERIAL_LENGTH = 31  # a record's string slot
MAX_DIGITS = 18
RECORD_DIFFERS = "RECORD_DIFFERS"
NUMBERS_USED_UP = "NUMBERS_USED_UP"


class SerialBatch:
    """The serial numbers of a batch: the start's prefix and a number whose width is kept
    (``SN0099``, ``SN0100``, ...). Every serial with the same prefix and width whose number is
    the start's or above belongs to the batch."""

    def __init__(self, start: str):
        if not isinstance(start, str) or not start:
            raise ValueError("give the first serial number, such as SN0100")
        if any(not "!" <= c <= "~" for c in start):
            raise ValueError(f"{start!r} holds a character other than printable ASCII (no spaces)")
        if len(start) > MAX_SERIAL_LENGTH:
            raise ValueError(f"{start!r} is longer than {MAX_SERIAL_LENGTH} characters, the room a serial "
                             "number has in the record")
        digits = len(start) - len(start.rstrip("0123456789"))
        if digits == 0:
            raise ValueError(f"{start!r} does not end in digits to count up, such as SN0100")
        if digits > MAX_DIGITS:
            raise ValueError(f"{start!r} ends in more than {MAX_DIGITS} digits")
        self.start = start
        self.prefix = start[:-digits]
        self.width = digits
        self.first = int(start[-digits:])
        self.last = 10 ** digits - 1

    def serial(self, number: int) -> str:
        return f"{self.prefix}{number:0{self.width}d}"

    def number_of(self, serial: Any) -> int | None:
        """The number of a serial of this batch; None for anything else."""
        if not isinstance(serial, str) or len(serial) != len(self.prefix) + self.width:
            return None
        digits = serial[len(self.prefix):]
        if not serial.startswith(self.prefix) or not (digits.isascii() and digits.isdigit()):
            return None
        number = int(digits)
        return number if number >= self.first else None


class _Dispenser:
    def __init__(self, batch: SerialBatch):
        self._batch = batch
        self._next = batch.first
        self._taken: set[int] = set()

    def take(self, serial: Any) -> None:
        number = self._batch.number_of(serial)
        if number is not None:
            self._taken.add(number)

    def next(self) -> str | None:
        while self._next <= self._batch.last and self._next in self._taken:
            self._next += 1
        if self._next > self._batch.last:
            return None
        self._taken.add(self._next)
        self._next += 1
        return self._batch.serial(self._next - 1)


def _now() -> str:
    now = datetime.datetime.now(datetime.timezone.utc)
    return now.strftime("%Y-%m-%dT%H:%M:%S.") + f"{now.microsecond // 1000:03d}Z"


def _text_of(slot: Any) -> str:
    """A string slot of the JSON form: plain text, or {"text", "raw"} when its bytes are odd."""
    return slot.get("text", "") if isinstance(slot, Mapping) else str(slot)


def _template_image(template: Any) -> tuple[bytes, str]:
    """The template's record image and the name the report gives it."""
    if isinstance(template, Mapping):
        return record_from_dict(template), "dict"
    if isinstance(template, (str, os.PathLike)):
        name = os.fspath(template)
        with open(name, "rb") as f:
            content = f.read(4 * 1024 * 1024 + 1)
    elif isinstance(template, (bytes, bytearray, memoryview)):
        name, content = "bytes", bytes(template)
    else:
        raise TypeError("the template is a file name, the bytes of a record file, or a dict in the JSON form")
    if content.lstrip(b"\xef\xbb\xbf \t\r\n").startswith(b"{"):
        return record_from_json(content), name
    length = int.from_bytes(content[:2], "little") if len(content) >= 2 else 0
    if length not in (4064, 2768) or len(content) != length:
        raise RecordError(f"{name} is not a configuration record: neither a JSON object nor a raw record "
                          "(its length word, 4064 or 2768, and exactly that many bytes)")
    record_to_dict(content)  # the codec's own checks
    return content, name


def _numbers_in_log(path: str, batch: SerialBatch) -> list[str]:
    """The serial numbers an earlier run gave, according to the log."""
    given = []
    try:
        with open(path, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                if not line.strip():
                    continue
                try:
                    entry = json.loads(line)
                except json.JSONDecodeError:
                    entry = None
                if not isinstance(entry, dict):
                    raise ValueError(f"{path}, line {n}, is not a line of a provision log")
                if batch.number_of(entry.get("new_serial")) is not None:
                    given.append(entry["new_serial"])
    except FileNotFoundError:
        pass
    return given


def _path_key(path: str) -> tuple[int, tuple[int, ...]]:
    return parse_path(path)


class _Batch:
    def __init__(self, template: Mapping[str, Any], name: str, batch: SerialBatch, dry_run: bool, log):
        self.template = template
        self.name = name
        self.batch = batch
        self.numbers = _Dispenser(batch)
        self.dry_run = dry_run
        self.log = log
        self.chips: list[dict] = []
        self.exit_status = 0

    def entry(self, path: str, old: str | None = None, new: str | None = None, result: str = "failed",
              status: str = "ZQ_SUCCESS", message: str = "", exit_status: int = 1) -> dict:
        chip = {"time": _now(), "path": path, "old_serial": old, "new_serial": new, "result": result,
                "status": status, "message": message}
        self.chips.append(chip)
        if result == "failed" and self.exit_status == 0:
            self.exit_status = exit_status
        if self.log is not None:
            self.log.write(json.dumps({**chip, "serial_start": self.batch.start, "template": self.name},
                                      separators=(",", ":")) + "\n")
            self.log.flush()
        return chip

    @staticmethod
    def failure_status(error: ZQError, path: str) -> str:
        """ZQ_DEVICE_GONE when the chip is no longer on the bus, whatever the call returned."""
        if all(d.path != path for d in devices()):
            return "ZQ_DEVICE_GONE"
        return error.name

    def survey(self, path: str) -> tuple[Device | None, str | None, dict | None]:
        """Opens the chip and reads the serial number its record holds; or what failed."""
        try:
            device = open_device(path=path)
        except ZQError as e:
            status = "ZQ_DEVICE_GONE" if e.status == Status.ZQ_NO_SUCH_DEVICE else e.name
            return None, None, {"status": status, "message": "cannot open the chip"}
        try:
            record = device.read_config()
        except ZQError as e:
            status = self.failure_status(e, path)
            device.close()
            return None, None, {"status": status, "message": "cannot read the record"}
        return device, _text_of(record["string_table"]["serial_number"]), None

    def settle(self, path: str, device: Device, old: str) -> None:
        if self.batch.number_of(old) is not None:
            self.entry(path, old, None, "skipped", message="already numbered in this batch")
            return
        new = self.numbers.next()
        if new is None:
            self.entry(path, old, None, status=NUMBERS_USED_UP, exit_status=2,
                       message=f"every serial number from {self.batch.start} to "
                               f"{self.batch.serial(self.batch.last)} is given; start a new batch")
            return
        if self.dry_run:
            self.entry(path, old, new, "planned")
            return
        record = copy.deepcopy(self.template)
        record["string_table"]["serial_number"] = new
        image = record_from_dict(record)
        try:
            device.write_config(image)
        except ZQError as e:
            self.entry(path, old, new, status=self.failure_status(e, path), message="cannot write the record")
            return
        try:
            back = device.read_config(raw=True)
        except ZQError as e:
            self.entry(path, old, new, status=self.failure_status(e, path),
                       message="the record was written but cannot be read back")
            return
        if back != image:
            self.entry(path, old, new, status=RECORD_DIFFERS, exit_status=5,
                       message="the record read back differs from the one written")
            return
        self.entry(path, old, new, "programmed")

    def report(self, interrupted: bool, not_reached: int) -> dict:
        counts = {result: sum(1 for c in self.chips if c["result"] == result)
                  for result in ("programmed", "skipped", "planned", "failed")}
        return {"serial_start": self.batch.start, "template": self.name, "dry_run": self.dry_run,
                "interrupted": interrupted, "chips": self.chips, "summary": {**counts, "not_reached": not_reached},
                "exit_status": 130 if interrupted else self.exit_status}


def provision(template: Any, serial_start: str, *, paths: Iterable[str] | None = None,
              serials: Iterable[str] | None = None, indexes: Iterable[int] | None = None, dry_run: bool = False,
              log: str | os.PathLike | None = None) -> dict:
    """Writes ``template`` to every chip, or to those that ``paths``, ``serials`` and
    ``indexes`` choose, each with a serial number of its own counting up from
    ``serial_start`` (its trailing digits, width kept), in the order of the chips' USB paths.

    ``template`` is a record file's name (JSON or raw), its bytes, or a dict in the JSON form.
    A chip whose record holds a serial number of the batch is skipped. A number is never given
    twice: not one a chip holds or reports on the bus, nor one the ``log`` records as given.
    Each chip is written, read back and compared; a chip that fails does not stop the others.
    ``log`` names a file that gets one JSON line a chip appended (not in a dry run).

    Returns the report (``zq312ctl provision --json``'s document): ``chips`` (path,
    old_serial, new_serial, result, status, message of each), ``summary`` and
    ``exit_status`` (what zq312ctl would exit with). Ctrl-C (KeyboardInterrupt) stops the
    batch; the report so far is returned with ``interrupted`` true.

    Raised before any chip is touched: ValueError for a start without trailing digits or
    longer than a serial number, RecordError for a template that is not a record, and
    ZQError(ZQ_NO_SUCH_DEVICE) when no chip matches.
    """
    batch = SerialBatch(serial_start)
    image, name = _template_image(template)
    template_dict = record_to_dict(image)
    trial = copy.deepcopy(template_dict)
    trial["string_table"]["serial_number"] = batch.start
    record_from_dict(trial)  # the serial fits its room, or RecordError
    given = _numbers_in_log(os.fspath(log), batch) if log is not None else []

    chips = devices()
    wanted_paths = list(paths or [])
    wanted_serials = list(serials or [])
    wanted_indexes = list(indexes or [])
    for path in wanted_paths:
        parse_path(path)  # ValueError for what is no path
    chosen = wanted_paths or wanted_serials or wanted_indexes

    def selected(chip) -> bool:
        return (not chosen or chip.path in wanted_paths or chip.serial in wanted_serials
                or chip.index in wanted_indexes)

    for what, values, attribute in (("at USB path", wanted_paths, "path"), ("with serial number", wanted_serials,
                                    "serial"), ("at index", wanted_indexes, "index")):
        for value in values:
            if all(getattr(chip, attribute) != value for chip in chips):
                raise ZQError(Status.ZQ_NO_SUCH_DEVICE, f"no chip {what} {value}; no chip was touched",
                              function="ZQ_Create")
    targets = [chip for chip in chips if selected(chip)]
    if not targets:
        raise ZQError(Status.ZQ_NO_SUCH_DEVICE, "no ZQ312 chip found", function="ZQ_Create")

    log_file = open(log, "a", encoding="utf-8") if log is not None and not dry_run else None
    try:
        run = _Batch(template_dict, name, batch, dry_run, log_file)
        for serial in given:
            run.numbers.take(serial)
        for chip in chips:
            run.numbers.take(chip.serial)
        unplaced = [chip for chip in targets if chip.path is None]
        placed = sorted((chip.path for chip in targets if chip.path is not None), key=_path_key)
        done = 0
        try:
            for chip in unplaced:
                run.entry("?", status="ZQ_NO_SUCH_DEVICE",
                          message=f"cannot tell where chip {chip.index} is on the bus")
            surveyed: list[tuple[str, Device | None, str | None, dict | None]] = []
            try:
                for path in placed:
                    surveyed.append((path, *run.survey(path)))
                    run.numbers.take(surveyed[-1][2])
                for path, device, old, failure in surveyed:
                    if device is None:
                        run.entry(path, **failure)
                    else:
                        with device:
                            run.settle(path, device, old)
                    done += 1
            finally:
                for _, device, _, _ in surveyed:
                    if device is not None:
                        device.close()
        except KeyboardInterrupt:
            return run.report(True, len(placed) - done)
        return run.report(False, 0)
    finally:
        if log_file is not None:
            log_file.close()
