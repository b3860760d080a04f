#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The virtual camera as the common V4L2 clients use it (GStreamer's v4l2src streams on a dup()ed
# descriptor, ffmpeg) and zq312ctl camera as a user runs it: snapshot, JSON, exit statuses.
# Usage: camera_clients_test.sh <build-dir> <source-dir>
set -euo pipefail
build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
virtual="$build/testing/zq312-virtual"
ctl="$build/tools/zq312ctl"
fail() { echo "FAIL: $*"; exit 1; }
export GST_REGISTRY="$work/gst-registry.bin" # a registry of this run's own, not the user's

# GStreamer: plain, through videoconvert, and into a file (10 frames of 640x480 YUYV).
"$virtual" --camera -- gst-launch-1.0 -q v4l2src num-buffers=5 ! fakesink >"$work/gst1.log" 2>&1 ||
  { cat "$work/gst1.log"; fail "gst-launch-1.0 v4l2src ! fakesink"; }
"$virtual" --camera -- gst-launch-1.0 -q v4l2src num-buffers=5 ! videoconvert ! fakesink >"$work/gst2.log" 2>&1 ||
  { cat "$work/gst2.log"; fail "gst-launch-1.0 v4l2src ! videoconvert ! fakesink"; }
"$virtual" --camera -- gst-launch-1.0 -q v4l2src num-buffers=10 ! video/x-raw,width=640,height=480 ! \
  filesink location="$work/gst.yuv" >"$work/gst3.log" 2>&1 || { cat "$work/gst3.log"; fail "v4l2src ! filesink"; }
[ "$(stat -c %s "$work/gst.yuv")" = $((10 * 640 * 480 * 2)) ] || fail "v4l2src wrote $(stat -c %s "$work/gst.yuv") bytes"

# ffmpeg: 10 raw frames.
"$virtual" --camera -- ffmpeg -nostdin -loglevel error -f v4l2 -video_size 640x480 -i /dev/video0 -frames:v 10 \
  -f rawvideo "$work/ffmpeg.yuv" >"$work/ffmpeg.log" 2>&1 || { cat "$work/ffmpeg.log"; fail "ffmpeg capture"; }
[ "$(stat -c %s "$work/ffmpeg.yuv")" = $((10 * 640 * 480 * 2)) ] || fail "ffmpeg wrote $(stat -c %s "$work/ffmpeg.yuv") bytes"

# zq312ctl camera: a snapshot at the node's format, and at a row.
"$virtual" --camera -- "$ctl" camera --snapshot "$work/f.png" >"$work/snap.out" 2>&1 || { cat "$work/snap.out"; fail "camera --snapshot"; }
file "$work/f.png" | grep -q "PNG image data, 1920 x 1080, 8-bit/color RGB" || fail "snapshot: $(file "$work/f.png")"
"$virtual" --camera -- "$ctl" camera --row 2 --snapshot "$work/row.png" >/dev/null 2>&1 || fail "camera --row 2 --snapshot"
file "$work/row.png" | grep -q "PNG image data, 640 x 480" || fail "row 2 snapshot: $(file "$work/row.png")"

# --json, with and without a capture, as the schema says.
for args in "--list" "--frames 3"; do
  # shellcheck disable=SC2086
  "$virtual" --camera -- "$ctl" camera $args --json >"$work/camera.json" || fail "camera $args --json"
  python3 "$source/tests/tools/check_json_schema.py" "$source/tools/schemas" zq312ctl-camera.schema.json \
    <"$work/camera.json" || fail "camera $args --json does not follow its schema"
done

# A chip with its configuration interface on beside its camera (--camera-aux) is a camera too.
"$virtual" --camera-aux -- "$ctl" camera --list >"$work/aux.out" || fail "camera --list under --camera-aux"
grep -q "1920x1080" "$work/aux.out" || fail "camera --list under --camera-aux: $(cat "$work/aux.out")"

# Exit statuses: 3 without a video node (a chip with its camera off, or no match), 2 for a row
# the camera does not offer.
set +e
"$virtual" -- "$ctl" camera >/dev/null 2>"$work/none.err"
code=$?
"$virtual" --camera -- "$ctl" camera --serial NOSUCH >/dev/null 2>/dev/null
code_serial=$?
"$virtual" --camera -- "$ctl" camera --row 9 >/dev/null 2>"$work/row.err"
code_row=$?
set -e
[ "$code" = 3 ] || fail "camera without a video node: exit $code"
grep -q "no ZQ312 with a video node" "$work/none.err" || fail "camera without a video node said: $(cat "$work/none.err")"
[ "$code_serial" = 3 ] || fail "camera --serial NOSUCH: exit $code_serial"
[ "$code_row" = 2 ] || fail "camera --row 9: exit $code_row"
grep -q "offers rows 0 to 2" "$work/row.err" || fail "camera --row 9 said: $(cat "$work/row.err")"
echo "camera clients: ok"
