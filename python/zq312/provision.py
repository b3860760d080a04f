# SPDX-License-Identifier: MIT
"""Programming a batch of boards: one record, each board its own serial number.

``zq312.provision()`` does what ``zq312ctl provision`` does and returns the same report (the
document ``zq312ctl provision --json`` prints, tools/schemas/zq312ctl-provision.schema.json),
and shares its ledger: a Python station and zq312ctl stations can number boards of one line
with one ledger file at the same time.
"""

from __future__ import annotations

import copy
import datetime
import fcntl
import hashlib
import json
import os
import socket
import stat
import time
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
OTHER_SERIES = "OTHER_SERIES"
SERIAL_DIFFERS = "SERIAL_DIFFERS"
LEDGER_DIFFERS = "LEDGER_DIFFERS"
LEDGER_FAILED = "LEDGER_FAILED"
MAX_LEDGER_LINE = 64 * 1024
_CONFIRMED = ("programmed", "repaired", "skipped")  # ledger results that leave the board right
_RESULTS = ("programmed", "repaired", "skipped", "kept", "planned", "verified", "failed")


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

    def _number_in_series(self, serial: Any) -> int | None:
        if not isinstance(serial, str) or len(serial) != len(self.prefix) + self.width:
            return None
        digits = serial[len(self.prefix):]
        if not serial.startswith(self.prefix) or not (digits.isascii() and digits.isdigit()):
            return None
        return int(digits)

    def number_of(self, serial: Any) -> int | None:
        """The number of a serial of this batch; None for anything else."""
        number = self._number_in_series(serial)
        return number if number is not None and number >= self.first else None

    def before_start(self, serial: Any) -> bool:
        """A serial of the same prefix and width below the start: an earlier batch's."""
        number = self._number_in_series(serial)
        return number is not None and number < self.first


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


def _template_image(template: Any) -> tuple[bytes, str, bytes]:
    """The template's record image, the name the report gives it and the bytes it came as."""
    if isinstance(template, Mapping):
        image = record_from_dict(template)
        return image, "dict", image
    if isinstance(template, (str, os.PathLike)):
        name = os.fspath(template)
        with open(name, "rb") as f:
            content = f.read(4 * 1024 * 1024 + 1)
    elif isinstance(template, (bytes, bytearray, memoryview)):
        name, content = "bytes", bytes(template)
    else:
        raise TypeError("the template is a file name, the bytes of a record file, or a dict in the JSON form")
    if content.lstrip(b"\xef\xbb\xbf \t\r\n").startswith(b"{"):
        return record_from_json(content), name, content
    length = int.from_bytes(content[:2], "little") if len(content) >= 2 else 0
    if length not in (4064, 2768) or len(content) != length:
        raise RecordError(f"{name} is not a configuration record: neither a JSON object nor a raw record "
                          "(its length word, 4064 or 2768, and exactly that many bytes)")
    record_to_dict(content)  # the codec's own checks
    return content, name, content


class Ledger:
    """The ledger shared by every run and station of a line (``zq312ctl provision --log``):
    a regular file of JSON lines, locked (flock) while a board is decided, written and
    recorded. A FIFO or a device is refused before it is opened; lines are read with a cap."""

    def __init__(self, path: str | os.PathLike, for_writing: bool):
        self.path = os.fspath(path)
        self.marks: dict[str, dict] = {}  # serial -> {"result", "path"} of its last line
        self._fd: int | None = None
        self._offset = 0
        self._partial = b""
        self._line = 0
        self._ends_in_newline = True
        self._torn = 0
        try:
            seen = os.stat(self.path)
        except FileNotFoundError:
            seen = None
        if seen is not None and not stat.S_ISREG(seen.st_mode):
            raise ValueError(self._not_a_file(seen.st_mode))
        if seen is None and not for_writing:
            return  # a missing ledger is an empty one
        flags = (os.O_RDWR | os.O_CREAT | os.O_APPEND if for_writing else os.O_RDONLY) | os.O_NONBLOCK | os.O_NOCTTY
        fd = os.open(self.path, flags | os.O_CLOEXEC, 0o644)
        mode = os.fstat(fd).st_mode
        if not stat.S_ISREG(mode):
            os.close(fd)
            raise ValueError(self._not_a_file(mode))
        self._fd = fd

    def _not_a_file(self, mode: int) -> str:
        kind = ("a FIFO" if stat.S_ISFIFO(mode) else "a device" if stat.S_ISCHR(mode) or stat.S_ISBLK(mode)
                else "a directory" if stat.S_ISDIR(mode) else "no regular file")
        return f"the ledger {self.path} is {kind}: the log needs a regular file that every run appends to"

    def close(self) -> None:
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None

    def lock(self) -> None:
        """Waits for the lock; Ctrl-C (KeyboardInterrupt) ends the wait."""
        while self._fd is not None:
            try:
                fcntl.flock(self._fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                time.sleep(0.01)

    def unlock(self) -> None:
        if self._fd is not None:
            fcntl.flock(self._fd, fcntl.LOCK_UN)

    def refresh(self) -> None:
        """Reads the lines other runs added; ValueError for a line that is no ledger line."""
        if self._fd is None:
            return
        while True:
            chunk = os.pread(self._fd, 16384, self._offset)
            if not chunk:
                break
            self._offset += len(chunk)
            *lines, rest = (self._partial + chunk).split(b"\n")
            for line in lines:
                self._take(line)
            if len(rest) > MAX_LEDGER_LINE:
                raise ValueError(f"{self.path}, line {self._line + 1}, is longer than {MAX_LEDGER_LINE // 1024} "
                                 "KiB: the file is no provision ledger; give another file as the log")
            self._partial = rest
        # A last line without its newline is what a run cut off while writing left (before its
        # record went out): kept when whole, cut off from the file before the next line otherwise.
        self._ends_in_newline, self._torn = True, 0
        if self._partial:
            try:
                whole = isinstance(json.loads(self._partial), dict)
            except ValueError:
                whole = False
            if whole:
                self._take(self._partial)
                self._ends_in_newline = False
            else:
                self._torn = len(self._partial)
            self._partial = b""

    def _take(self, line: bytes) -> None:
        self._line += 1
        if len(line) > MAX_LEDGER_LINE:
            raise ValueError(f"{self.path}, line {self._line}, is longer than {MAX_LEDGER_LINE // 1024} KiB: the "
                             "file is no provision ledger; give another file as the log")
        if not line.strip():
            return
        try:
            entry = json.loads(line)
        except ValueError:
            entry = None
        if not isinstance(entry, dict):
            raise ValueError(f"{self.path}, line {self._line}, is not a line of a provision ledger; give "
                             "another file as the log")
        if isinstance(entry.get("new_serial"), str):
            self.marks[entry["new_serial"]] = {"result": entry.get("result"), "path": entry.get("path")}

    def append(self, line: dict) -> None:
        """Appends a line; call it with the lock held, after refresh()."""
        if self._torn:
            os.ftruncate(self._fd, self._offset - self._torn)
            self._offset -= self._torn
            self._torn = 0
        text = ("" if self._ends_in_newline else "\n") + json.dumps(line, separators=(",", ":")) + "\n"
        data = text.encode("utf-8")
        while data:
            data = data[os.write(self._fd, data):]
        self._ends_in_newline = True
        os.fdatasync(self._fd)


def _path_key(path: str) -> tuple[int, tuple[int, ...]]:
    return parse_path(path)


def _differences(wanted: Any, held: Any, where: str = "") -> list[str]:
    """The fields (dotted paths) in which two records in the JSON form differ."""
    if isinstance(wanted, Mapping) and isinstance(held, Mapping):
        found = []
        for key in list(wanted) + [k for k in held if k not in wanted]:
            found += _differences(wanted.get(key), held.get(key), f"{where}.{key}" if where else str(key))
        return found
    if isinstance(wanted, list) and isinstance(held, list) and len(wanted) == len(held):
        found = []
        for n, (a, b) in enumerate(zip(wanted, held)):
            found += _differences(a, b, f"{where}[{n}]")
        return found
    return [] if wanted == held else [where]


def _differences_text(wanted: dict, held: dict) -> str:
    found = _differences(wanted, held)
    return (f"{len(found)} field{'' if len(found) == 1 else 's'} differ{'s' if len(found) == 1 else ''}"
            + (f", the first {found[0]}" if found else ""))


def _csv_field(text: str) -> str:
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


class _Batch:
    def __init__(self, template: Mapping[str, Any], context: dict, batch: SerialBatch, *, dry_run: bool,
                 verify: bool, renumber: bool, ledger: Ledger | None, csv_file):
        self.template = template
        self.context = context
        self.batch = batch
        self.numbers = _Dispenser(batch)
        self.dry_run = dry_run
        self.verify = verify
        self.renumber = renumber
        self.ledger = ledger
        self.csv = csv_file
        self.census: dict[str, str] = {}  # path -> the serial its record (or the bus) shows
        self.chips: list[dict] = []
        self.exit_status = 0

    def take(self, serial: Any) -> None:
        self.numbers.take(serial)

    def lock(self) -> None:
        if self.ledger is not None:
            self.ledger.lock()
            try:
                self.ledger.refresh()
            except BaseException:
                self.ledger.unlock()
                raise
            for serial in self.ledger.marks:
                self.take(serial)

    def unlock(self) -> None:
        if self.ledger is not None:
            self.ledger.unlock()

    def with_serial(self, serial: str) -> dict:
        record = copy.deepcopy(self.template)
        record["string_table"]["serial_number"] = serial
        return record

    def entry(self, path: str, old: str | None = None, new: str | None = None, result: str = "failed",
              status: str = "ZQ_SUCCESS", message: str = "", exit_status: int = 1) -> dict:
        chip = {"time": _now(), "path": path, "old_serial": old, "new_serial": new, "result": result,
                "status": status, "message": message}
        self.chips.append(chip)
        if result in ("failed", "kept") and self.exit_status == 0:
            self.exit_status = exit_status
        if self.csv is not None:
            self.csv.write(",".join([_csv_field(path), _csv_field(old or ""), _csv_field(new or ""), result,
                                     status, chip["time"], self.context["template_sha256"]]) + "\r\n")
            self.csv.flush()
        if self.ledger is not None and not self.dry_run and not self.verify:
            self.ledger.append({**chip, **self.context})
        return chip

    @staticmethod
    def failure_status(error: ZQError, path: str) -> str:
        """ZQ_DEVICE_GONE when the chip is no longer on the bus, whatever the call returned."""
        if all(d.path != path for d in devices()):
            return "ZQ_DEVICE_GONE"
        return error.name

    def count_in(self, path: str, bus_serial: str) -> None:
        """A chip that is not chosen: the serial its record holds, or the bus's when unread."""
        self.take(bus_serial)
        serial = bus_serial
        try:
            with open_device(path=path) as device:
                serial = _text_of(device.read_config()["string_table"]["serial_number"])
        except (ZQError, RecordError):
            pass
        self.take(serial)
        self.census[path] = serial

    def survey(self, path: str) -> tuple[Device | None, dict | None, dict | None]:
        """Opens the chip and reads its record; or what failed. A busy chip (another station
        reading the bus) is tried again for a while."""
        device = None
        for attempt in range(100):
            try:
                device = open_device(path=path)
                break
            except ZQError as e:
                if e.name == "ZQ_DEVICE_BUSY" and attempt < 99:
                    time.sleep(0.02)
                    continue
                status = "ZQ_DEVICE_GONE" if e.status == Status.ZQ_NO_SUCH_DEVICE else e.name
                return None, None, {"status": status, "message": "cannot open the chip"}
        try:
            record = device.read_config()
        except (ZQError, RecordError) as e:
            status = self.failure_status(e, path) if isinstance(e, ZQError) else "ZQ_IO_FAILED"
            device.close()
            return None, None, {"status": status, "message": "cannot read the record"}
        held = _text_of(record["string_table"]["serial_number"])
        self.take(held)
        self.census[path] = held
        return device, record, None

    def other_holder(self, path: str, serial: str) -> str | None:
        for place, held in self.census.items():
            if held == serial and place != path:
                return place
        return None

    def settle(self, path: str, device: Device, record: dict) -> None:
        held = _text_of(record["string_table"]["serial_number"])
        holder = self.other_holder(path, held)
        shared = holder is not None and _path_key(holder) < _path_key(path)
        mark = self.ledger.marks.get(held) if self.ledger is not None else None
        if self.batch.number_of(held) is not None and not shared:
            wanted = self.with_serial(held)
            if mark is not None and mark["result"] not in _CONFIRMED:
                why = f"its last write (ledger: {mark['result']}) was never verified"
            elif record_to_dict(record_from_dict(wanted)) == record:
                self.entry(path, held, None, "skipped", message="already numbered in this batch and holds the template")
                return
            else:
                why = "its record differs from the template: " + _differences_text(record_to_dict(
                    record_from_dict(wanted)), record)
            self.write(path, device, held, held, "repaired", "keeps its number; " + why)
            return
        if (not shared and not self.renumber
                and (self.batch.before_start(held) or (mark is not None and mark["result"] in _CONFIRMED))):
            self.entry(path, held, None, "kept", OTHER_SERIES, exit_status=5,
                       message=f"numbered in another series ({held}): left alone; renumber gives it a number of "
                               "this batch")
            return
        new = self.numbers.next()
        if new is None:
            self.entry(path, held, None, status=NUMBERS_USED_UP, exit_status=2,
                       message=f"every serial number from {self.batch.start} to "
                               f"{self.batch.serial(self.batch.last)} is given; start a new batch")
            return
        self.write(path, device, held, new, "programmed",
                   f"the board at {holder} holds {held} too" if shared else "")

    def write(self, path: str, device: Device, old: str, new: str, result: str, message: str) -> None:
        if self.dry_run:
            self.entry(path, old, new, "planned", message=message)
            return
        image = record_from_dict(self.with_serial(new))
        if self.ledger is not None:
            self.ledger.append({"time": _now(), "path": path, "old_serial": old, "new_serial": new,
                                "result": "reserved", "status": "ZQ_SUCCESS", "message": message, **self.context})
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
        self.entry(path, old, new, result, message=message)

    def check(self, path: str, record: dict) -> None:
        """verify: the board against the template with its own number, the batch, the other
        boards and the ledger."""
        held = _text_of(record["string_table"]["serial_number"])
        problems = []
        holder = self.other_holder(path, held)
        if self.batch.number_of(held) is None:
            problems.append((SERIAL_DIFFERS, f"{held} is no serial number of the batch from {self.batch.start}"))
        elif holder is not None:
            problems.append((SERIAL_DIFFERS, f"the board at {holder} holds {held} too"))
        try:
            wanted = record_to_dict(record_from_dict(self.with_serial(held)))
        except RecordError as e:
            problems.append((SERIAL_DIFFERS, str(e)))
        else:
            if wanted != record:
                problems.append((RECORD_DIFFERS, "the record differs from the template: "
                                 + _differences_text(wanted, record)))
        if self.ledger is not None and self.batch.number_of(held) is not None:
            mark = self.ledger.marks.get(held)
            if mark is None:
                problems.append((LEDGER_DIFFERS, f"the ledger does not record {held}"))
            elif mark["result"] not in _CONFIRMED:
                problems.append((LEDGER_DIFFERS, f"the ledger records {held} as {mark['result']}"))
        if not problems:
            self.entry(path, held, None, "verified")
        else:
            self.entry(path, held, None, status=problems[0][0], exit_status=5,
                       message="; ".join(what for _, what in problems))

    def report(self, interrupted: bool, not_reached: int) -> dict:
        counts = {result: sum(1 for c in self.chips if c["result"] == result) for result in _RESULTS}
        summary = {key: counts[key] for key in ("programmed", "skipped", "planned", "failed")}
        summary["not_reached"] = not_reached
        summary.update({key: counts[key] for key in ("repaired", "kept", "verified")})
        return {"serial_start": self.batch.start, "template": self.context["template"],
                "template_sha256": self.context["template_sha256"], "station": self.context["station"],
                "dry_run": self.dry_run, "verify": self.verify,
                "ledger": self.ledger.path if self.ledger is not None else None,
                "interrupted": interrupted, "chips": self.chips, "summary": summary,
                "exit_status": 130 if interrupted else self.exit_status}


def provision(template: Any, serial_start: str, *, paths: Iterable[str] | None = None,
              serials: Iterable[str] | None = None, indexes: Iterable[int] | None = None, dry_run: bool = False,
              log: str | os.PathLike | None = None, verify: bool = False, renumber: bool = False,
              csv: str | os.PathLike | None = None, station: str | None = None) -> dict:
    """Writes ``template`` to every chip, or to those that ``paths``, ``serials`` and
    ``indexes`` choose, each with a serial number of its own counting up from
    ``serial_start`` (its trailing digits, width kept), in the order of the chips' USB paths.

    ``template`` is a record file's name (JSON or raw), its bytes, or a dict in the JSON form.
    A number is never given twice: the record of every chip on the bus is read first, and
    ``log`` names the ledger every run and station of the line shares (a regular file of JSON
    lines, created when missing, locked while a board is decided, written and recorded; a
    number is recorded as reserved before the record goes out). Without ``log`` numbers are
    checked only against the boards on the bus.

    A chip is skipped only when its record is the template with a number of the batch and the
    ledger does not record that number's write as unverified; a chip holding a number of the
    batch otherwise is written again keeping its number ("repaired"). A chip numbered in
    another series (the prefix and width below the start, or a number the ledger records) is
    left alone ("kept") unless ``renumber``. Each write is read back and compared; a chip that
    fails does not stop the others. ``verify`` writes nothing: each chosen chip is compared
    with the template (serial apart), the batch, the other chips and the ledger. ``csv`` names
    a file that gets a CSV line a chip for a label printer; ``station`` names the station in
    the ledger (default the host name).

    Returns the report (``zq312ctl provision --json``'s document): ``chips`` (path,
    old_serial, new_serial, result, status, message of each), ``summary`` and
    ``exit_status`` (what zq312ctl would exit with). Ctrl-C (KeyboardInterrupt) stops the
    batch, also while another run holds the ledger; the report so far is returned with
    ``interrupted`` true.

    Raised before any chip is touched: ValueError for a start without trailing digits or
    longer than a serial number, for a ledger that is no regular file or no ledger, and for
    verify with dry_run or renumber; RecordError for a template that is not a record, and
    ZQError(ZQ_NO_SUCH_DEVICE) when no chip matches.
    """
    batch = SerialBatch(serial_start)
    if verify and (dry_run or renumber):
        raise ValueError("verify writes nothing: it takes neither dry_run nor renumber")
    image, name, content = _template_image(template)
    template_dict = record_to_dict(image)
    trial = copy.deepcopy(template_dict)
    trial["string_table"]["serial_number"] = batch.start
    record_from_dict(trial)  # the serial fits its room, or RecordError
    context = {"serial_start": batch.start, "template": name, "template_sha256": hashlib.sha256(content).hexdigest(),
               "station": station or socket.gethostname() or "unknown host", "tool_version": _tool_version()}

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

    ledger = Ledger(log, for_writing=not dry_run and not verify) if log is not None else None
    csv_file = None
    try:
        if ledger is not None:
            ledger.lock()
            try:
                ledger.refresh()
            finally:
                ledger.unlock()
        if csv is not None:
            csv_file = open(csv, "w", encoding="utf-8", newline="")
            csv_file.write("path,old_serial,new_serial,result,status,time,template_sha256\r\n")
        run = _Batch(template_dict, context, batch, dry_run=dry_run, verify=verify, renumber=renumber,
                     ledger=ledger, csv_file=csv_file)
        for chip in chips:
            run.take(chip.serial)
        unplaced = [chip for chip in targets if chip.path is None]
        placed = sorted((chip.path for chip in targets if chip.path is not None), key=_path_key)
        done = 0
        try:
            for chip in unplaced:
                run.lock()
                try:
                    run.entry("?", status="ZQ_NO_SUCH_DEVICE",
                              message=f"cannot tell where chip {chip.index} is on the bus")
                finally:
                    run.unlock()
            surveyed: list[tuple[str, Device | None, dict | None, dict | None]] = []
            try:
                # Every record first, under the ledger's lock: stations sharing it do not open
                # each other's chips while they survey theirs.
                run.lock()
                try:
                    for chip in sorted((c for c in chips if c.path is not None), key=lambda c: _path_key(c.path)):
                        if chip.path in placed:
                            surveyed.append((chip.path, *run.survey(chip.path)))
                        else:
                            run.count_in(chip.path, chip.serial)
                finally:
                    run.unlock()
                for path, device, record, failure in surveyed:
                    run.lock()
                    try:
                        if device is None:
                            run.entry(path, **failure)
                        elif verify:
                            run.check(path, record)
                        else:
                            run.settle(path, device, record)
                    finally:
                        run.unlock()
                    if device is not None:
                        device.close()
                    done += 1
            finally:
                for _, device, _, _ in surveyed:
                    if device is not None:
                        device.close()
        except KeyboardInterrupt:
            return run.report(True, len(placed) - done)
        return run.report(False, 0)
    finally:
        if csv_file is not None:
            csv_file.close()
        if ledger is not None:
            ledger.close()


def _tool_version() -> str:
    from . import __version__
    return f"zq312 {__version__} (Python)"
