# SPDX-License-Identifier: MIT
"""The configuration record as a dict, against zq312ctl's JSON form (zq312-virtual, one chip)."""

import copy
import json

import pytest

import zq312
from conftest import zq312ctl


def read_with_zq312ctl():
    return json.loads(zq312ctl("read", "--index", "0"))


def test_read_config_is_zq312ctl_s_json_form_key_for_key():
    with zq312.open(index=0) as dev:
        record = dev.read_config()
    from_tool = read_with_zq312ctl()
    assert record == from_tool
    assert json.dumps(record) == json.dumps(from_tool)  # same member order too


def test_raw_record_and_dict_describe_the_same_bytes():
    with zq312.open(index=0) as dev:
        raw = dev.read_config(raw=True)
        record = dev.read_config()
    assert len(raw) == 4064 and int.from_bytes(raw[:2], "little") == 4064
    assert zq312.record_from_dict(record) == raw
    assert zq312.record_to_dict(raw) == record


def changed(record):
    edited = copy.deepcopy(record)
    edited["general"]["max_power_hs"] = 250
    edited["general"]["gpio01_config"]["gpio1"]["direction"] = "Output"
    return edited


@pytest.mark.parametrize("form", ["dict", "json", "raw"])
def test_written_record_reads_back_and_zq312ctl_sees_it(form):
    with zq312.open(index=0) as dev:
        original = dev.read_config()
        edited = changed(original)
        payload = {"dict": edited, "json": json.dumps(edited), "raw": zq312.record_from_dict(edited)}[form]
        try:
            dev.write_config(payload)
            assert dev.read_config() == edited
            dev.close()
            assert read_with_zq312ctl() == edited
        finally:
            with zq312.open(index=0) as again:
                again.write_config(original)
    with zq312.open(index=0) as dev:
        assert dev.read_config() == original


@pytest.mark.parametrize("mutate, reason", [
    (lambda r: r["general"].update(unknown_member=1), "unknown_member"),
    (lambda r: r["general"].update(max_power_hs=1000), "max_power_hs"),
    (lambda r: r["general"].pop("vendor_id"), "vendor_id"),
])
def test_a_refused_record_raises_with_the_field_and_leaves_the_chip_alone(mutate, reason):
    with zq312.open(index=0) as dev:
        before = dev.read_config(raw=True)
        bad = dev.read_config()
        mutate(bad)
        with pytest.raises(zq312.RecordError) as caught:
            dev.write_config(bad)
        assert reason in str(caught.value)
        assert dev.read_config(raw=True) == before


def test_raw_record_with_a_length_word_past_its_bytes_is_refused():
    with zq312.open(index=0) as dev:
        raw = bytearray(dev.read_config(raw=True))
        before = bytes(raw)
        with pytest.raises(zq312.RecordError):
            dev.write_config(raw[:100])  # the length word still says 4064
        raw[0:2] = (4065).to_bytes(2, "little")
        with pytest.raises(zq312.RecordError):
            dev.write_config(raw)
        assert dev.read_config(raw=True) == before


def test_malformed_json_text_is_refused():
    with pytest.raises(zq312.RecordError):
        zq312.record_from_json("{ not json")
