# SPDX-License-Identifier: MIT
"""zq312.provision() under zq312-virtual with four chips on two buses (1-1, 2-1, 1-2, 2-2):
the same report as zq312ctl provision --json, checked against its schema with the plain
validator; the ledger shared with zq312ctl, verify, renumber and the CSV file."""

import hashlib
import json
import os
import pathlib

import jsonschema
import pytest

import zq312
from conftest import zq312ctl
from zq312 import RecordError, ZQError

SCHEMAS = pathlib.Path(os.environ["ZQ312_SCHEMAS"])


def check_schema(document, name):
    jsonschema.validate(document, json.loads((SCHEMAS / name).read_text()))


def rows(report):
    return [(c["path"], c["old_serial"], c["new_serial"], c["result"], c["status"]) for c in report["chips"]]


def record_serials():
    doc = json.loads(zq312ctl("list", "--json", "--records"))
    return {c["path"]: c["record"]["string_table"]["serial_number"] for c in doc["chips"]}


@pytest.fixture(scope="module")
def template(tmp_path_factory):
    path = tmp_path_factory.mktemp("provision") / "board.json"
    with zq312.open(path="1-1") as dev:
        path.write_text(json.dumps(dev.read_config()))
    return path


def test_refusals_come_before_any_chip_is_touched(template, tmp_path):
    before = record_serials()
    for start in ("SN", "SN 01", "S" * 29 + "100"):
        with pytest.raises(ValueError):
            zq312.provision(template, start)
    (tmp_path / "notes.txt").write_text("hello")
    with pytest.raises(RecordError):
        zq312.provision(tmp_path / "notes.txt", "SN0100")
    with pytest.raises(ZQError) as caught:
        zq312.provision(template, "SN0100", paths=["1-9"], log=tmp_path / "batch.log")
    assert caught.value.name == "ZQ_NO_SUCH_DEVICE"
    assert not (tmp_path / "batch.log").exists()
    assert record_serials() == before


def test_the_plan_is_the_one_zq312ctl_shows(template):
    mine = zq312.provision(template, "PY0100", dry_run=True)
    theirs = json.loads(zq312ctl("provision", str(template), "--serial-start", "PY0100", "--dry-run", "--json"))
    check_schema(mine, "zq312ctl-provision.schema.json")
    for report in (mine, theirs):
        for chip in report["chips"]:
            del chip["time"]
    theirs["template"] = mine["template"]
    assert mine == theirs
    assert rows(mine) == [("1-1", "ZQ0001", "PY0100", "planned", "ZQ_SUCCESS"),
                          ("1-2", "ZQ0003", "PY0101", "planned", "ZQ_SUCCESS"),
                          ("2-1", "ZQ0002", "PY0102", "planned", "ZQ_SUCCESS"),
                          ("2-2", "ZQ0004", "PY0103", "planned", "ZQ_SUCCESS")]


def test_a_batch_is_written_read_back_and_logged_and_a_rerun_skips_it(template, tmp_path):
    log = tmp_path / "batch.log"
    first = zq312.provision(template, "PY0100", paths=["2-1", "1-2"], log=log)
    check_schema(first, "zq312ctl-provision.schema.json")
    assert rows(first) == [("1-2", "ZQ0003", "PY0100", "programmed", "ZQ_SUCCESS"),
                           ("2-1", "ZQ0002", "PY0101", "programmed", "ZQ_SUCCESS")]
    assert first["exit_status"] == 0 and first["summary"]["programmed"] == 2
    serials = record_serials()
    assert (serials["1-2"], serials["2-1"], serials["1-1"]) == ("PY0100", "PY0101", "ZQ0001")
    lines = [json.loads(line) for line in log.read_text().splitlines()]
    for line in lines:
        check_schema(line, "zq312ctl-provision-log.schema.json")
    assert [(line["path"], line["new_serial"], line["serial_start"], line["result"]) for line in lines] == [
        ("1-2", "PY0100", "PY0100", "reserved"), ("1-2", "PY0100", "PY0100", "programmed"),
        ("2-1", "PY0101", "PY0100", "reserved"), ("2-1", "PY0101", "PY0100", "programmed")]

    again = zq312.provision(template, "PY0100", log=log)
    assert rows(again) == [("1-1", "ZQ0001", "PY0102", "programmed", "ZQ_SUCCESS"),
                           ("1-2", "PY0100", None, "skipped", "ZQ_SUCCESS"),
                           ("2-1", "PY0101", None, "skipped", "ZQ_SUCCESS"),
                           ("2-2", "ZQ0004", "PY0103", "programmed", "ZQ_SUCCESS")]
    assert again["exit_status"] == 0


def test_python_and_zq312ctl_share_a_ledger_and_verify_what_it_records(template, tmp_path):
    log, labels = tmp_path / "line.log", tmp_path / "labels.csv"
    mine = zq312.provision(template, "QA0100", paths=["1-1", "2-2"], log=log, csv=labels, station="py")
    check_schema(mine, "zq312ctl-provision.schema.json")
    assert rows(mine) == [("1-1", "PY0102", "QA0100", "programmed", "ZQ_SUCCESS"),
                          ("2-2", "PY0103", "QA0101", "programmed", "ZQ_SUCCESS")]
    digest = hashlib.sha256(template.read_bytes()).hexdigest()
    assert mine["template_sha256"] == digest and mine["ledger"] == str(log)
    lines = labels.read_bytes().decode().split("\r\n")
    assert lines[0] == "path,old_serial,new_serial,result,status,time,template_sha256"
    assert [line.split(",")[:5] + line.split(",")[6:] for line in lines[1:3]] == [
        ["1-1", "PY0102", "QA0100", "programmed", "ZQ_SUCCESS", digest],
        ["2-2", "PY0103", "QA0101", "programmed", "ZQ_SUCCESS", digest]]
    # zq312ctl on the same ledger never gives QA0100 or QA0101 again (the bus still shows
    # those boards' first serial numbers).
    theirs = json.loads(zq312ctl("provision", str(template), "--serial-start", "QA0100", "--path", "1-2",
                                 "--log", str(log), "--json"))
    assert rows(theirs) == [("1-2", "PY0100", "QA0102", "programmed", "ZQ_SUCCESS")]
    for line in log.read_text().splitlines():
        check_schema(json.loads(line), "zq312ctl-provision-log.schema.json")
    verified = zq312.provision(template, "QA0100", paths=["1-1", "1-2", "2-2"], log=log, verify=True)
    assert [c["result"] for c in verified["chips"]] == ["verified"] * 3 and verified["exit_status"] == 0

    with zq312.open(path="2-2") as dev:
        altered = dev.read_config()
        altered["string_table"]["product"] = "Altered board"
        dev.write_config(altered)
    found = zq312.provision(template, "QA0100", paths=["2-2"], log=log, verify=True)
    assert rows(found) == [("2-2", "QA0101", None, "failed", "RECORD_DIFFERS")]
    assert "string_table.product" in found["chips"][0]["message"] and found["exit_status"] == 5
    repaired = zq312.provision(template, "QA0100", paths=["2-2"], log=log)
    assert rows(repaired) == [("2-2", "QA0101", "QA0101", "repaired", "ZQ_SUCCESS")]
    assert zq312.provision(template, "QA0100", paths=["2-2"], log=log, verify=True)["exit_status"] == 0

    kept = zq312.provision(template, "QA0200", paths=["1-1"], log=log)
    assert rows(kept) == [("1-1", "QA0100", None, "kept", "OTHER_SERIES")] and kept["exit_status"] == 5
    renumbered = zq312.provision(template, "QA0200", paths=["1-1"], log=log, renumber=True)
    assert rows(renumbered) == [("1-1", "QA0100", "QA0200", "programmed", "ZQ_SUCCESS")]


@pytest.mark.parametrize("ledger", ["/dev/zero", "/dev/full", "fifo", "directory", "long line"])
def test_a_ledger_that_is_no_regular_file_or_no_ledger_is_refused(template, tmp_path, ledger):
    before = record_serials()
    path = {"fifo": tmp_path / "fifo", "directory": tmp_path, "long line": tmp_path / "long.log"}.get(ledger, ledger)
    if ledger == "fifo":
        os.mkfifo(path)
    if ledger == "long line":
        path.write_bytes(b"x" * 70000)
    with pytest.raises(ValueError, match="FIFO|device|directory|longer than"):
        zq312.provision(template, "QB0100", log=path)
    assert record_serials() == before
