#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The standard tools a user reaches for first, run under zq312-virtual: lsusb (plain, -v, -t),
# usb-devices, udevadm info and v4l2-ctl.  Each must name the chip, exit 0 and say nothing about
# errors.  Usage: standard_tools_test.sh <build-dir>
set -euo pipefail
build="$1"
virtual="$build/testing/zq312-virtual"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"

fail() { echo "FAIL: $*"; exit 1; }

# run NAME [launcher options] -- COMMAND...: runs it, keeps its output in $work/NAME.out, and
# fails on a non-zero exit, on anything on stderr, or on error words in the output.
run() {
  local name="$1"; shift
  if ! "$virtual" "$@" > "$work/$name.out" 2> "$work/$name.err"; then
    cat "$work/$name.out" "$work/$name.err"; fail "$name exited with an error"
  fi
  [ ! -s "$work/$name.err" ] || { cat "$work/$name.err"; fail "$name wrote to stderr"; }
  if grep -inE "error|cannot|couldn't|no such|invalid|warning|unknown device" "$work/$name.out"; then
    fail "$name reports an error"
  fi
}
has() { # NAME TEXT: the output of NAME holds TEXT (a fixed string)
  grep -qF -- "$2" "$work/$1.out" || { cat "$work/$1.out"; fail "$1 lacks: $2"; }
}

run lsusb --chips 1 -- lsusb
has lsusb "ID 1209:3124 Generic ZQ312 Bridge"
has lsusb "ID 1d6b:0003 Linux Foundation 3.0 root hub"

run lsusb_v --chips 1 -- lsusb -v -d 1209:3124
for text in "bcdUSB               3.20" "bDeviceClass          239 Miscellaneous Device" \
            "bcdDevice            0.01" "iManufacturer           1 Orvane Labs" \
            "iProduct                2 ZQ312 Bridge" "iSerial                 3 ZQ0001" \
            "bFunctionSubClass       3 Video Interface Collection" "(EXTENSION_UNIT)" \
            "guidExtensionCode         {53f4fec3-3a98-e3a9-d0e0-2f8686d51a4b}" "(PROCESSING_UNIT)" \
            "(FORMAT_UNCOMPRESSED)" "wWidth                           1920" \
            "bInterfaceClass       255 Vendor Specific Class" "iInterface              7 ZQ312 Configuration" \
            "SuperSpeed USB Device Capability" "Device Status:     0x0000"; do
  has lsusb_v "$text"
done

# Every device on the bus, hubs included, answers lsusb -v without a complaint.
run lsusb_v_all --chips 2 --hub -- lsusb -v
has lsusb_v_all "Hub Port Status:"
has lsusb_v_all "Port 2: 0000.0203 5Gbps power U0 enable connect"

run lsusb_t --chips 1 -- lsusb -t
has lsusb_t "/:  Bus 01.Port 1: Dev 1, Class=root_hub, Driver=xhci_hcd/15p, 5000M"
has lsusb_t "|__ Port 1: Dev 2, If 2, Class=Vendor Specific Class, Driver=, 5000M"

run lsusb_t_hub --chips 3 --buses 2 --hub -- lsusb -t
[ "$(grep -c 'Class=root_hub' "$work/lsusb_t_hub.out")" = 2 ] || { cat "$work/lsusb_t_hub.out"; fail "two buses expected"; }
[ "$(grep -c 'Class=Hub, Driver=hub/7p' "$work/lsusb_t_hub.out")" = 2 ] || { cat "$work/lsusb_t_hub.out"; fail "a hub on each bus expected"; }
[ "$(grep -c 'If 2, Class=Vendor Specific Class' "$work/lsusb_t_hub.out")" = 3 ] || { cat "$work/lsusb_t_hub.out"; fail "three chips expected"; }

run usb_devices --chips 1 -- usb-devices
for text in "P:  Vendor=1209 ProdID=3124 Rev=00.01" "S:  Manufacturer=Orvane Labs" "S:  Product=ZQ312 Bridge" \
            "S:  SerialNumber=ZQ0001" "D:  Ver= 3.20 Cls=ef(misc ) Sub=02 Prot=01 MxPS= 9 #Cfgs=  1" \
            "I:  If#= 2 Alt= 0 #EPs= 3 Cls=ff(vend.) Sub=06 Prot=02 Driver=(none)" \
            "E:  Ad=85(I) Atr=02(Bulk) MxPS=1024 Ivl=0ms" "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=5000 MxCh=15"; do
  has usb_devices "$text"
done

run udevadm --chips 1 -- sh -c 'udevadm info /sys/bus/usb/devices/1-1 && udevadm info -a -p /sys/bus/usb/devices/1-1 &&
  udevadm info -q property -n /dev/bus/usb/001/002'
for text in "ID_SERIAL=Orvane_Labs_ZQ312_Bridge_ZQ0001" "E: ID_MODEL=ZQ312_Bridge" "E: ID_VENDOR=Orvane_Labs" "E: ID_SERIAL_SHORT=ZQ0001" "E: PRODUCT=1209/3124/1" \
            "E: DEVTYPE=usb_device" 'ATTR{bcdDevice}=="0001"' 'ATTR{bDeviceClass}=="ef"' 'ATTR{product}=="ZQ312 Bridge"'; do
  has udevadm "$text"
done

# High speed: the USB 2 forms.
run lsusb_hs --chips 1 --high-speed -- lsusb -v -d 1209:3124
has lsusb_hs "bcdUSB               2.10"
has lsusb_hs "wMaxPacketSize     0x0200  1x 512 bytes"
has lsusb_hs "wWidth                           1280"
# The frames follow the record's high-speed section: 1280x720 at 10 frames a second.
grep -qE "dwDefaultFrameInterval +1000000$" "$work/lsusb_hs.out" || fail "lsusb_hs: the record's frame interval is missing"

# The camera: the UVC function's video node, bound to uvcvideo.
run v4l2_list --camera -- v4l2-ctl --list-devices
has v4l2_list "ZQ312 Bridge (usb-0000:00:14.0-1):"
has v4l2_list "/dev/video0"
run v4l2_info --camera -- v4l2-ctl -d /dev/video0 --info
for text in "Driver name      : uvcvideo" "Card type        : ZQ312 Bridge" "Bus info         : usb-0000:00:14.0-1" \
            "Video Capture"; do
  has v4l2_info "$text"
done
run lsusb_t_camera --camera -- lsusb -t
has lsusb_t_camera "If 0, Class=Video, Driver=uvcvideo, 5000M"
echo "standard tools passed"
