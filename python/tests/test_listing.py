# SPDX-License-Identifier: MIT
"""zq312.devices() under zq312-virtual with two chips."""

import zq312
from zq312 import DeviceInfo, Speed


def test_lists_both_chips_in_list_order_with_their_strings():
    found = zq312.devices()
    assert [d.serial for d in found] == ["ZQ0001", "ZQ0002"]
    for index, device in enumerate(found):
        assert isinstance(device, DeviceInfo)
        assert device.index == index
        assert device.product == "ZQ312 Bridge"
        assert device.speed is Speed.SUPER
        assert (device.vendor_id, device.product_id) == (0x1209, 0x3124)
        assert device.location == 0
        assert device.in_use is False


def test_in_use_follows_open_and_close_of_this_process():
    with zq312.open(serial="ZQ0002"):
        assert [d.in_use for d in zq312.devices()] == [False, True]
    assert [d.in_use for d in zq312.devices()] == [False, False]


def test_device_info_of_an_open_device_names_the_opened_chip():
    with zq312.open(index=1) as dev:
        assert dev.info is not None
        assert (dev.info.serial, dev.info.index, dev.info.in_use) == ("ZQ0002", 1, True)
        assert dev.serial == "ZQ0002" and dev.product == "ZQ312 Bridge"


def test_versions_are_three_numbers():
    assert len(zq312.libusb_version()) == 3 and zq312.libusb_version()[0] == 1
    assert zq312.driver_version() == (0, 5, 29)
