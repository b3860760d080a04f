#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of the descriptor fuzzer: configuration descriptor sets of the
shapes real devices have (the chip in its variants, UVC cameras with bulk and isochronous
streaming, composite audio/HID devices, hubs, mass storage, CDC), each behind the selector
byte the fuzzer reads first (0x03: the chip's class codes and revision).

    fuzz/descriptors/make_seeds.py [corpus directory]   (default: fuzz/corpus/device_descriptors)
"""
import os
import struct
import sys

CHIP = 0x03       # selector: the chip's class codes and bcdDevice 0x0001
OTHER_REV = 0x02  # selector: the chip's class codes, bcdDevice 0x0002
OTHER_SUB = 0x07  # selector: bDeviceSubClass 0


def config(interfaces_count, body, value=1):
    total = 9 + len(body)
    return struct.pack('<BBHBBBBB', 9, 2, total, interfaces_count, value, 0, 0x80, 112) + body


def interface(number, alt, endpoints, cls, sub, proto):
    return bytes([9, 4, number, alt, endpoints, cls, sub, proto, 0])


def endpoint(address, attributes, max_packet, interval=0, companion=True):
    d = struct.pack('<BBBBHB', 7, 5, address, attributes, max_packet, interval)
    return d + (bytes([6, 0x30, 0, 0, 0, 0]) if companion else b'')


def iad(first, count, cls=0x0E, sub=0x03):
    return bytes([8, 0x0B, first, count, cls, sub, 0, 0])


def vc_block(number, xu=True, interrupt_ep=0x83):
    """A video control interface with header, camera terminal, processing unit, extension
    unit and output terminal."""
    units = b''
    units += bytes([18, 0x24, 0x02, 1, 0x01, 0x02, 0, 0]) + struct.pack('<HHH', 0, 0, 0) + bytes([3, 0x0A, 0x00, 0x00])
    units += bytes([13, 0x24, 0x05, 2, 1, 0, 0, 3, 0x5B, 0x17, 0x00, 0, 0])
    if xu:
        units += bytes([27, 0x24, 0x06, 3]) + bytes(range(16)) + bytes([8, 1, 2, 2, 0xFF, 0x0F, 0])
    units += bytes([9, 0x24, 0x03, 4, 0x01, 0x01, 0, 3 if xu else 2, 0])
    header = bytes([13, 0x24, 0x01, 0x10, 0x01]) + struct.pack('<H', 13 + len(units)) + struct.pack('<I', 48000000) + bytes([1, number + 1])
    return (interface(number, 0, 1, 0x0E, 0x01, 0x00) + header + units +
            endpoint(interrupt_ep, 0x03, 64, 8, companion=False) + bytes([5, 0x25, 0x03, 64, 0]))


def vs_formats(frames=2):
    def frame(index, width, height):
        return (bytes([30, 0x24, 0x07, index, 0]) +
                struct.pack('<HHIIII', width, height, 10000000, 100000000, width * height * 2, 333333) +
                bytes([1]) + struct.pack('<I', 333333))
    sizes = [(160 + 32 * i, 120 + 24 * i) for i in range(frames)]
    mjpeg = bytes([11, 0x24, 0x06, 1, frames, 1, 0, 0, 0, 0, 0])
    out = mjpeg + b''.join(frame(i + 1, w, h) for i, (w, h) in enumerate(sizes))
    if frames > 2:  # an uncompressed YUY2 format as well
        guid = bytes([0x59, 0x55, 0x59, 0x32, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])
        out += bytes([27, 0x24, 0x04, 2, frames]) + guid + bytes([16, 1, 0, 0, 0, 0])
        out += b''.join(bytes([30, 0x24, 0x05]) + frame(i + 1, w, h)[3:] for i, (w, h) in enumerate(sizes))
    return out


def vs_bulk(number, ep=0x81, frames=2):
    formats = vs_formats(frames)
    count = 2 if frames > 2 else 1
    length = 13 + count
    header = (bytes([length, 0x24, 0x01, count]) + struct.pack('<H', length + len(formats)) +
              bytes([ep, 0, 4, 0, 0, 1, 1]) + bytes(count))
    return interface(number, 0, 1, 0x0E, 0x02, 0x00) + header + formats + endpoint(ep, 0x02, 1024)


def vs_iso(number, alternates=3, ep=0x81):
    formats = vs_formats()
    header = bytes([14, 0x24, 0x01, 1]) + struct.pack('<H', 14 + len(formats)) + bytes([ep, 0, 4, 0, 0, 1, 1, 0])
    out = interface(number, 0, 0, 0x0E, 0x02, 0x00) + header + formats
    for alt in range(1, alternates + 1):
        out += interface(number, alt, 1, 0x0E, 0x02, 0x00) + endpoint(ep, 0x05, 1024 * alt, 1)
    return out


def vendor(number, endpoints=3):
    eps = [endpoint(0x86, 0x03, 64, 4), endpoint(0x85, 0x02, 1024), endpoint(0x05, 0x02, 1024)]
    return interface(number, 0, endpoints, 0xFF, 0x06, 0x02) + b''.join(eps[:max(0, min(endpoints, 3))])


def seeds():
    s = {}
    # The chip as it ships: one video function (IAD, control, bulk streaming) and the vendor interface.
    s['chip_uvc_bulk'] = (CHIP, config(3, iad(0, 2) + vc_block(0) + vs_bulk(1) + vendor(2)))
    s['chip_without_extension_unit'] = (CHIP, config(3, iad(0, 2) + vc_block(0, xu=False) + vs_bulk(1) + vendor(2)))
    s['chip_two_video_functions'] = (CHIP, config(5, iad(0, 2) + vc_block(0) + vs_bulk(1) + iad(2, 2) +
                                                  vc_block(2, interrupt_ep=0x84) + vs_bulk(3, ep=0x82) + vendor(4)))
    s['chip_vendor_only'] = (CHIP, config(1, vendor(0)))
    s['chip_iso_streaming'] = (CHIP, config(3, iad(0, 2) + vc_block(0) + vs_iso(1) + vendor(2)))
    s['chip_vendor_two_endpoints'] = (CHIP, config(3, vc_block(0) + vs_bulk(1) + vendor(2, endpoints=2)))
    s['chip_vendor_second_setting'] = (CHIP, config(3, vc_block(0) + vs_bulk(1) + vendor(2) +
                                                    interface(2, 1, 3, 0xFF, 0x06, 0x02)))
    s['chip_wrong_revision'] = (OTHER_REV, config(3, iad(0, 2) + vc_block(0) + vs_bulk(1) + vendor(2)))
    s['chip_wrong_subclass'] = (OTHER_SUB, config(3, iad(0, 2) + vc_block(0) + vs_bulk(1) + vendor(2)))
    s['no_interfaces'] = (CHIP, config(0, b''))
    s['chip_interface_count_short'] = (CHIP, config(2, vc_block(0) + vs_bulk(1) + vendor(2)))
    # A plain UVC webcam: isochronous streaming with several alternate settings.
    s['uvc_webcam'] = (CHIP, config(2, iad(0, 2) + vc_block(0, xu=False) + vs_iso(1, alternates=5)))
    # Composite: audio control, audio streaming (two settings), HID.
    audio = (interface(0, 0, 0, 0x01, 0x01, 0x00) + bytes([9, 0x24, 0x01, 0x00, 0x01, 0x1E, 0x00, 0x01, 0x01]) +
             interface(1, 0, 0, 0x01, 0x02, 0x00) + interface(1, 1, 1, 0x01, 0x02, 0x00) +
             bytes([7, 0x24, 0x01, 0x01, 0x01, 0x01, 0x00]) + endpoint(0x01, 0x09, 192, 1, companion=False))
    hid = interface(2, 0, 1, 0x03, 0x00, 0x00) + bytes([9, 0x21, 0x11, 0x01, 0, 1, 0x22, 0x3F, 0]) + endpoint(0x83, 0x03, 16, 10, companion=False)
    s['composite_audio_hid'] = (CHIP, config(3, audio + hid))
    # A SuperSpeed hub.
    s['hub'] = (0x00, config(1, interface(0, 0, 1, 0x09, 0x00, 0x00) + endpoint(0x81, 0x03, 2, 12)))
    # Mass storage, and CDC ACM with its data interface.
    s['mass_storage'] = (CHIP, config(1, interface(0, 0, 2, 0x08, 0x06, 0x50) + endpoint(0x81, 0x02, 1024) + endpoint(0x02, 0x02, 1024)))
    cdc = (iad(0, 2, 0x02, 0x02) + interface(0, 0, 1, 0x02, 0x02, 0x01) + bytes([5, 0x24, 0x00, 0x10, 0x01]) +
           bytes([5, 0x24, 0x01, 0x00, 0x01]) + bytes([4, 0x24, 0x02, 0x02]) + bytes([5, 0x24, 0x06, 0x00, 0x01]) +
           endpoint(0x82, 0x03, 8, 16, companion=False) + interface(1, 0, 2, 0x0A, 0x00, 0x00) +
           endpoint(0x01, 0x02, 512, companion=False) + endpoint(0x81, 0x02, 512, companion=False))
    s['cdc_acm'] = (CHIP, config(2, cdc))
    # As many interfaces as libusb takes (32): video ones with class-specific descriptors, then
    # the vendor interface.
    many = b''.join(interface(i, 0, 0, 0x0E, 0x01, 0x00) + bytes([13, 0x24, 0x01, 0x10, 0x01, 13, 0, 0, 0, 0, 0, 0, 0]) +
                    bytes([40, 0x24, 0x06, i]) + bytes(36) for i in range(31))
    s['many_video_interfaces'] = (CHIP, config(32, many + vendor(31)))
    # A camera with many frame sizes in two formats: a configuration of several kilobytes.
    s['chip_many_frame_sizes'] = (CHIP, config(3, iad(0, 2) + vc_block(0) + vs_bulk(1, frames=40) + vendor(2)))
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'corpus', 'device_descriptors')
    os.makedirs(out, exist_ok=True)
    for name, (selector, body) in sorted(seeds().items()):
        data = bytes([selector]) + body
        assert len(data) <= 4096, name
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
        print(f'{name}: {len(data)} bytes')


if __name__ == '__main__':
    main()
